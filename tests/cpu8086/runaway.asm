; Programs that present two frames and then never wait for the retrace again, chosen by the byte
; at image offset 1000h (in the font sheet): 0 a jump to itself, 1 block moves of 64 KiB, 2 int 80h
; into the program's own iret, 3 the trap flag set with the program's own int 1 handler, 4 int 21h
; recursing through the program's own vector, 5 a loop that rewrites its own next instruction.
%include "common.inc"
  wait_retrace_start
  wait_retrace_start
  mov bl, [cs:1000h]
  xor ax, ax
  mov es, ax            ; the vector table
  cmp bl, 1
  je moves
  cmp bl, 2
  je int80
  cmp bl, 3
  je trap
  cmp bl, 4
  je recurse
  cmp bl, 5
  je rewrite
jump:
  jmp jump

moves:
  mov ax, cs
  add ax, 1000h
  mov ds, ax
  mov es, ax
.again:
  xor si, si
  mov di, 1
  mov cx, 0FFFFh
  rep movsb
  jmp .again

int80:
  mov word [es:80h * 4], handler
  mov [es:80h * 4 + 2], cs
.again:
  int 80h
  jmp .again

trap:
  mov word [es:1 * 4], handler
  mov [es:1 * 4 + 2], cs
  pushf
  pop ax
  or ax, 100h
  push ax
  popf
.again:
  jmp .again

recurse:
  mov word [es:21h * 4], .handler
  mov [es:21h * 4 + 2], cs
.handler:
  int 21h
  iret

rewrite:
  inc byte [cs:.patched + 1]
.patched:
  mov al, 0
  jmp rewrite

handler:
  iret

; The instructions that an 8086 lacks, one case each, chosen by the byte at image offset 1000h (in
; the font sheet). Case N starts at offset 100h + 10h * N, so that a stop names that address.
; Cases that compute run on to exit with the return code that the instructions give; the cases of
; the host's time and identity leave EAX, EBX, ECX and EDX at B800:0F00 and exit.
%include "common.inc"
  mov bl, [cs:1000h]
  xor bh, bh
  shl bx, 4
  add bx, 100h
  jmp bx
%macro case 1
  times 100h + 10h * %1 - ($ - $$) db 90h
%endmacro
case 0
  mov dr0, eax
case 1
  mov eax, dr7
case 2
  mov cr0, eax
case 3
  lgdt [0]
case 4
  lidt [0]
case 5
  lmsw ax
case 6
  wrmsr
case 7
  rdmsr
case 8
  sysenter
case 9
  wbinvd
case 10
  db 0Fh, 0C7h, 0F0h    ; rdrand ax
case 11
  int 06h
case 12
  ud2
case 13
  div byte [cs:zero]    ; a divide error, no handler
case 14
  jmp 0A000h:0000h
case 15
  int 33h
case 16                 ; 186 to 686 instructions that compute: the return code is 2Ah
  jmp compute
case 17
  rdtsc
  jmp results
case 18
  xor eax, eax
  cpuid
  jmp results
case 19
  db 0Fh, 01h, 0F9h     ; rdtscp
  jmp results
case 20
  rdpmc
  jmp results
case 21                 ; two frames, then the time-stamp counter
  jmp two_frames
case 22
  jmp divide_handler
compute:
  pusha
  enter 4, 0
  leave
  popa
  mov eax, 12345678h
  bswap eax             ; 78563412h
  movzx ecx, al         ; 12h
  shl cx, 1             ; 24h
  imul cx, cx, 1
  add cl, 6             ; 2Ah
  mov al, cl
  mov ah, 4Ch
  int 21h
two_frames:
  wait_retrace_start
  wait_retrace_start
  rdtsc
results:
  push ax
  mov ax, 0B800h
  mov es, ax
  pop ax
  mov [es:0F00h], eax
  mov [es:0F04h], ebx
  mov [es:0F08h], ecx
  mov [es:0F0Ch], edx
  exit 0
divide_handler:         ; a divide error handler that returns: the 8086 goes on past the div
  xor ax, ax
  mov es, ax
  mov word [es:0], .handler
  mov [es:2], cs
  mov cx, 3
.again:
  mov ax, 100
  div byte [cs:zero]
  loop .again
  mov al, [cs:.count]
  mov ah, 4Ch
  int 21h
.handler:
  inc byte [cs:.count]
  iret
.count: db 0
zero: db 0

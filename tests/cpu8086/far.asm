; Code that runs far from the image: a keyboard handler that counts the bytes it sees and chains
; to the BIOS handler, and five DAC registers each followed by a wait for the retrace, copied to
; offset 0 of the segment that the word at image offset 1000h (in the font sheet) names, and run
; there; it exits with the number of key bytes that the handler saw.
%include "common.inc"
  push cs
  pop ds
  mov es, [1000h]
  mov si, section.far.start
  xor di, di
  mov cx, moved_end
  cld
  rep movsb
  push es
  xor ax, ax
  push ax
  retf
section far vstart=0 follows=.text
  xor ax, ax
  mov ds, ax
  cli
  mov ax, [9 * 4]
  mov [cs:previous], ax
  mov ax, [9 * 4 + 2]
  mov [cs:previous + 2], ax
  mov word [9 * 4], handler
  mov [9 * 4 + 2], cs
  sti
  mov bl, 1
.register:
  mov dx, 3C8h
  mov al, bl
  out dx, al
  inc dx
  mov al, bl
  shl al, 3
  out dx, al
  out dx, al
  out dx, al
  wait_retrace_start
  inc bl
  cmp bl, 6
  jne .register
  mov al, [cs:count]
  mov ah, 4Ch
  int 21h
handler:
  inc byte [cs:count]
  jmp far [cs:previous]
previous: dd 0
count: db 0
moved_end:

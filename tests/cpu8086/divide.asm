; A divide error in every frame, taken by the program's own handler, which returns (the 8086 goes
; on past the division). The count of errors handled goes to DAC register 1 (red, green and blue)
; before each retrace wait.
%include "common.inc"
  xor ax, ax
  mov es, ax
  mov word [es:0], handler
  mov [es:2], cs
frame:
  xor dx, dx
  xor ax, ax
  xor bx, bx
  div bx
  mov dx, 3C8h
  mov al, 1
  out dx, al
  inc dx
  mov al, [cs:count]
  out dx, al
  out dx, al
  out dx, al
  wait_retrace_start
  jmp frame

handler:
  inc byte [cs:count]
  iret

count:
  db 0

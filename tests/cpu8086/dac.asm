; Mode 13h, three DAC registers through the ports, a pixel, a frame; the whole DAC through the
; BIOS from a table in the code, a frame; then exit with return code 7.
%include "common.inc"
  mov ax, 0013h
  int 10h
  mov dx, 3C8h
  mov al, 5
  out dx, al
  inc dx
  mov cx, 9
  mov si, ramp
  cs rep outsb
  mov ax, 0A000h
  mov es, ax
  mov byte [es:320 * 10 + 20], 5
  wait_retrace_start
  push cs
  pop es
  mov dx, ramp
  mov ax, 1012h
  xor bx, bx
  mov cx, 3
  int 10h
  wait_retrace_start
  exit 7
ramp:
  db 63, 0, 0, 0, 63, 0, 0, 0, 63

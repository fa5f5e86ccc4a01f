; Entered at image offset 10h through any CS:IP that reaches it (1000:0010, 0FFF:0020, 1001:0000):
; five DAC registers, each written through the ports and followed by a wait for the retrace, then
; exit. The code uses no offset of its own, so that it runs the same from every entry.
%include "common.inc"
  times 10h db 0F4h     ; hlt: an entry short of the program halts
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
  exit 0

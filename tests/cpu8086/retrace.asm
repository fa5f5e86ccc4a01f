; Ten frames, each one pixel further along row 0; a wait for the retrace alone (while bit 3 is
; clear) right after a frame presents nothing; then text mode and exit.
%include "common.inc"
  mov ax, 0013h
  int 10h
  mov ax, 0A000h
  mov es, ax
  xor di, di
  mov cx, 10
.frame:
  mov byte [es:di], 15
  inc di
  push cx
  wait_retrace_start
  mov dx, 3DAh
.again:
  in al, dx
  test al, 8
  jz .again
  pop cx
  loop .frame
  mov ax, 0003h
  int 10h
  exit 0

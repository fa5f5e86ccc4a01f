; The dollar text through DOS, with the console's control bytes; then exit.
%include "common.inc"
  push cs
  pop ds
  mov dx, message
  mov ah, 09h
  int 21h
  exit 0
message:
  db "Hello", 9, "world", 13, 10, "ba", 8, "c", 7, "$ not this"

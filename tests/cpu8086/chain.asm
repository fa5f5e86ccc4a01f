; A handler of the program's own in front of DOS: int 21h enters it through the vector table; it
; counts the calls into the text and chains to DOS with pushf and a far call. The BIOS is called
; the same way, and the zero flag of int 16h AH=01h comes back through the chain.
%include "common.inc"
  jmp short start
previous: dd 0
start:
  xor ax, ax
  mov es, ax
  mov ax, [es:21h * 4]
  mov [cs:previous], ax
  mov ax, [es:21h * 4 + 2]
  mov [cs:previous + 2], ax
  cli
  mov word [es:21h * 4], counter
  mov [es:21h * 4 + 2], cs
  sti
  xor ax, ax              ; ZF set before the call
  mov ah, 01h             ; through the BIOS's own vector: a key waits, so ZF comes back clear
  pushf
  call far [es:16h * 4]
  mov al, 'K'
  jnz .key
  mov al, 'Z'
.key:
  mov [cs:message + 7], al
  push cs
  pop ds
  mov dx, message
  mov ah, 09h
  int 21h
  exit 3
counter:
  inc byte [cs:message]
  pushf
  call far [cs:previous]
  iret
message:
  db "0 calls?", 13, 10, "$"

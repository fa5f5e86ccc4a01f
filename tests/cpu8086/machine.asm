; What the program finds at its start and around it: the registers as DOS leaves them, an unknown
; port, the address wrap at 1 MiB, a relocated segment. The results go to the text buffer from
; B800:0F00, a word each: CS, DS, ES, SS, SP, the first word of the segment in DS, the byte read
; from port 42h after a write to it, the byte at 0000:0010 after a store of 5Ah through FFFF:0020,
; and the word that the one relocation entry points at.
%include "common.inc"
  mov [cs:result], cs
  mov [cs:result + 2], ds
  mov [cs:result + 4], es
  mov [cs:result + 6], ss
  mov [cs:result + 8], sp
  mov ax, [0]
  mov [cs:result + 10], ax
  out 42h, al
  in al, 42h
  xor ah, ah
  mov [cs:result + 12], ax
  mov ax, 0FFFFh
  mov ds, ax
  mov byte [20h], 5Ah
  xor ax, ax
  mov ds, ax
  mov al, [10h]
  mov [cs:result + 14], ax
  mov ax, 1017h       ; the data paragraph: the relocation entry points at this immediate
  mov [cs:result + 16], ax
  push cs
  pop ds
  mov si, result
  mov ax, 0B800h
  mov es, ax
  mov di, 0F00h
  mov cx, 9
  rep movsw
  exit 0
result:
  times 9 dw 0

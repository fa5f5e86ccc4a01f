; showplayer's DOS player: the program in the code region of every show that showtool builds.
;
; It plays the show that the rest of its own load image holds, on an 8086-class PC with a VGA,
; through the BIOS video and keyboard services, the VGA and keyboard ports and DOS. The output is
; one flat file: the 224-byte executable header (with the relocations of the three segments the
; code uses), then the 1,911-byte code region.
;
; Registers: DS holds the data area from the start to the exit; the direction flag stays clear.
; Every routine may change AX, BX, CX, DX, SI, DI, BP and ES unless its comment says otherwise.
; The BIOS and DOS calls are taken to keep the segment registers only.
;
; The field offsets (script_pos, cycle_palette, ...) and the image geometry (image_data_paragraph,
; ...) come from fields.inc, which the build writes from the C++ table of the show image; the
; effect selectors' compares from effects.inc, which it writes from the table of effects.

cpu 8086
bits 16

%include "fields.inc"
%include "effects.inc"

%define DOS_PLAYER_VERSION "1"

vga_segment        equ 0A000h
text_segment       equ 0B800h
blank_display_start equ 7FFFh
tile_size          equ 20
tile_rows          equ 10
key_vector         equ 9 * 4      ; interrupt 09h in the vector table

; Ports.
pic_command        equ 20h
keyboard_data      equ 60h
keyboard_control   equ 61h
crtc_index         equ 3D4h
dac_write_index    equ 3C8h
input_status       equ 3DAh

; Scan codes that the key filter hands on: Esc, keypad minus, keypad plus pressed.
scan_esc           equ 01h
scan_kp_minus      equ 4Ah
scan_kp_plus       equ 4Eh

; Script control codes.
RESTART            equ 0E7h
SPEED_UP           equ 0F2h
SLOW_DOWN          equ 0F3h
CYCLE_ADD          equ 0FAh
CYCLE_RESTORE      equ 0FBh
CYCLE_DROP         equ 0FCh
PALETTE_COPY       equ 0FDh

; mov REG16, PARAGRAPH with the paragraph relocated to an absolute segment at load time. Each use
; adds one entry to the header's relocation table.
%assign relocation_count 0
%macro mov_segment 2
  mov %1, %2
  relocation_%[relocation_count] equ $ - 2
  %assign relocation_count relocation_count + 1
%endmacro
%macro mov_data_segment 1
  mov_segment %1, image_data_paragraph
%endmacro
%macro mov_picture_segment 1
  mov_segment %1, image_picture_paragraph
%endmacro
%macro mov_font_segment 1
  mov_segment %1, image_font_paragraph
%endmacro

section .header progbits start=0
section .text progbits follows=.header vstart=0

; ---------------------------------------------------------------------------------------------
; Image offset 0: the entry, the slot of previous_key_handler and the signature.

entry:
        jmp near main
previous_key_handler:                   ; far address of the handler before the key filter
        dw 0, 0
signature:                              ; showtool reads it: which code a show carries
        db "showplayer DOS player ", DOS_PLAYER_VERSION
        times signature + 24 - $ db 0   ; 24 bytes, the text and NULs
code_used:
        dw code_end                     ; bytes of the code region in use

; ---------------------------------------------------------------------------------------------
; run_show: the whole life of the player. Reads every effect code, glyph_width, end_screen,
; end_screen_length, exit_text; writes cycle_palette and glyph_progress. Ends the program.

main:
        cld
        mov_data_segment ax
        mov ds, ax
run_show:
        call run_lead_in
        mov al, 13h
        call set_video_mode
        call install_key_filter
        xor si, si                      ; cycle_palette = the picture palette
        mov di, cycle_palette
        mov cx, palette_size
        call copy_from_picture_palette
        call run_opening
        mov al, [glyph_width]           ; the first pass stages the first glyph at once
        mov [glyph_progress], al
.main_loop:
        call scroller_step
        call cycle_step
        call key_available
        jz .main_loop
        call read_key
        call remove_key_filter
        call run_closing
        mov al, 03h
        call set_video_mode
        mov ax, text_segment            ; the end screen, byte for byte
        mov es, ax
        xor di, di
        mov si, end_screen
        mov cx, [end_screen_length]
        rep movsb
        mov dx, exit_text
        call print_dollar_text
        mov al, 0
        ; fall through

; exit_program: DOS 4Ch with the return code in AL.
exit_program:
        mov ah, 4Ch
        int 21h

; print_dollar_text: DOS 09h, the text at DS:DX up to its first "$".
print_dollar_text:
        mov ah, 09h
        int 21h
        ret

; key_available: BIOS 16h/01h; ZF clear when a keystroke waits in the BIOS buffer.
key_available:
        mov ah, 01h
        int 16h
        ret

; read_key: BIOS 16h/00h; takes the next keystroke out of the buffer (AX, not looked at).
read_key:
        mov ah, 00h
        int 16h
        ret

; ---------------------------------------------------------------------------------------------
; The effect selectors: each reads its code once and does nothing for a code it does not list.
; The compares come from the table of effects (effects.inc).

; run_lead_in: reads lead_in_effect.
run_lead_in:
        select_lead_in byte [lead_in_effect]
        ret

; run_opening: reads opening_effect.
run_opening:
        mov al, [opening_effect]
        select_opening al
        ret
opening_instant:
        call set_picture_palette
        jmp copy_picture

; run_closing: reads closing_effect.
run_closing:
        mov al, [closing_effect]
        select_closing al
        ret

; ---------------------------------------------------------------------------------------------
; Picture operations.

; set_picture_palette: the 256 DAC registers from the picture palette.
set_picture_palette:
        mov_picture_segment ax
        mov es, ax
        mov dx, image_picture_palette_offset
        ; fall through

; write_dac_block: BIOS 10h/1012h, registers 0 to 255 from the table at ES:DX.
write_dac_block:
        mov ax, 1012h
        jmp dac_block

; read_dac_block: BIOS 10h/1017h, registers 0 to 255 into work_palette.
read_dac_block:
        push ds
        pop es
        mov dx, work_palette
        mov ax, 1017h
dac_block:
        xor bx, bx
        mov cx, 256
        int 10h
        ret

; copy_picture_after_retrace: wait_retrace_start, then copy_picture.
copy_picture_after_retrace:
        call wait_retrace_start
        ; fall through

; copy_picture: the 64,000 picture bytes into the FrameBuffer, one block move.
copy_picture:
        push ds
        mov ax, vga_segment
        mov es, ax
        mov_picture_segment ax
        mov ds, ax
        mov si, image_picture_offset
        xor di, di
        mov cx, picture_size / 2
        rep movsw
        pop ds
        ret

; copy_from_picture_palette: CX bytes of the picture palette from byte SI to the data area at DI.
copy_from_picture_palette:
        push ds
        push ds
        pop es
        mov_picture_segment ax
        mov ds, ax
        add si, image_picture_palette_offset
        rep movsb
        pop ds
        ret

; ---------------------------------------------------------------------------------------------
; VGA display operations.

; set_video_mode: BIOS 10h/00h with the mode in AL.
set_video_mode:
        mov ah, 00h
        int 10h
        ret

; wait_retrace_start: port 3DAh bit 3; waits while it is set, then until it is set. Changes AL, DX.
wait_retrace_start:
        mov dx, input_status
.in_retrace:
        in al, dx
        test al, 8
        jnz .in_retrace
.before_retrace:
        in al, dx
        test al, 8
        jz .before_retrace
        ret

; write_dac_range: CX bytes from DS:SI to the DAC from colour AL on, three per register.
; Keeps BX.
write_dac_range:
        mov dx, dac_write_index
        out dx, al
        inc dx
        jcxz .done
.next:
        lodsb
        out dx, al
        loop .next
.done:
        ret

; set_display_start: CRTC 0Ch and 0Dh to 7FFFh, interrupts disabled around the pair.
set_display_start:
        mov dx, crtc_index
        cli
        mov ax, (blank_display_start & 0FF00h) | 0Ch
        out dx, ax
        mov ax, ((blank_display_start & 0FFh) << 8) | 0Dh
        out dx, ax
        sti
        ret

; set_split_line: waits for the retrace start, then the line compare from bits 0-8 of AX
; (CRTC 18h, 07h bit 4), bit 9 (09h bit 6) cleared.
set_split_line:
        push ax
        call wait_retrace_start
        pop bx
        mov dx, crtc_index
        mov al, 18h
        out dx, al
        inc dx
        mov al, bl
        out dx, al
        dec dx
        mov al, 07h
        out dx, al
        inc dx
        in al, dx
        and al, 0EFh
        test bh, 1
        jz .bit8_clear
        or al, 10h
.bit8_clear:
        out dx, al
        dec dx
        mov al, 09h
        out dx, al
        inc dx
        in al, dx
        and al, 0BFh
        out dx, al
        ret

; ---------------------------------------------------------------------------------------------
; Key filter on interrupt 09h.

; install_key_filter: saves vector 09h in previous_key_handler and points it at
; key_filter_handler, interrupts disabled meanwhile.
install_key_filter:
        xor ax, ax
        mov es, ax
        cli
        mov ax, [es:key_vector]
        mov [cs:previous_key_handler], ax
        mov ax, [es:key_vector + 2]
        mov [cs:previous_key_handler + 2], ax
        mov word [es:key_vector], key_filter_handler
        mov [es:key_vector + 2], cs
        sti
        ret

; remove_key_filter: writes previous_key_handler back into vector 09h.
remove_key_filter:
        xor ax, ax
        mov es, ax
        cli
        mov ax, [cs:previous_key_handler]
        mov [es:key_vector], ax
        mov ax, [cs:previous_key_handler + 2]
        mov [es:key_vector + 2], ax
        sti
        ret

; key_filter_handler: interrupt 09h. Hands the presses of Esc, keypad minus and keypad plus to
; previous_key_handler; acknowledges and drops every other byte. Changes nothing; uses one word
; of the interrupted code's stack.
key_filter_handler:
        push ax
        in al, keyboard_data
        cmp al, scan_esc
        je .pass
        cmp al, scan_kp_minus
        je .pass
        cmp al, scan_kp_plus
        je .pass
        in al, keyboard_control
        mov ah, al
        or al, 80h
        out keyboard_control, al
        mov al, ah
        out keyboard_control, al
        mov al, 20h
        out pic_command, al
        pop ax
        iret
.pass:
        pop ax
        jmp far [cs:previous_key_handler]

; ---------------------------------------------------------------------------------------------
; Scroller.

; scroller_step: one frame of the scroller. Reads and writes glyph_progress, script_pos,
; scroll_speed, scroll_buffer, the cycle table; writes the FrameBuffer and the DAC.
scroller_step:
        call glyph_due
        jnc .move
        call next_glyph_code
        call stage_glyph
.move:
        call shift_scroll_buffer
        mov al, [scroll_speed]
        add [glyph_progress], al
        call wait_retrace_start
        call draw_scroller
        jmp upload_cycle_ranges

; glyph_due: CF set when the script is read in this frame: scroll_speed 0, or glyph_progress at
; least the low byte of glyph_width minus 1.
glyph_due:
        cmp word [scroll_speed], 0
        je .due
        mov al, [glyph_width]
        dec al
        cmp [glyph_progress], al
        cmc
        ret
.due:
        stc
        ret

; read_script_byte: script_pos + 1, and AL = script[script_pos]. Changes BX only.
read_script_byte:
        inc word [script_pos]
        mov bx, [script_pos]
        mov al, [bx + script]
        ret

; next_glyph_code: reads the script up to its next glyph code, carrying out every control code
; on the way (speed, RESTART, palette codes); AL = the glyph code.
next_glyph_code:
        call read_script_byte
        cmp al, 4Fh                     ; the common case: a glyph code
        jbe .glyph
        cmp al, RESTART
        jne .not_restart
        mov word [script_pos], 0FFFFh
        jmp next_glyph_code
.not_restart:
        cmp al, SPEED_UP
        jne .not_speed_up
        inc word [scroll_speed]
        jmp next_glyph_code
.not_speed_up:
        cmp al, SLOW_DOWN
        jne .not_slow_down
        dec word [scroll_speed]
        jmp next_glyph_code
.not_slow_down:
        mov si, cycle_add
        cmp al, CYCLE_ADD
        je .three_parameters
        mov si, palette_copy
        cmp al, PALETTE_COPY
        je .three_parameters
        cmp al, CYCLE_RESTORE
        jne .not_restore
        call cycle_restore
        jmp next_glyph_code
.not_restore:
        cmp al, CYCLE_DROP
        jne .glyph
        call cycle_drop
        jmp next_glyph_code
.three_parameters:                      ; DH, DL, AL: the parameters in reading order
        call read_script_byte
        mov dh, al
        call read_script_byte
        mov dl, al
        call read_script_byte
        call si
        jmp next_glyph_code
.glyph:
        ret

; The used part of scroll_buffer (used_size bytes) is kept as a ring in the buffer's first
; used_size bytes: byte i of the used part lies at ring offset (ring_start + i) modulo used_size.
; The block move of shift_scroll_buffer is then ring_start moving on by scroll_speed, with the
; last scroll_speed bytes (which keep their values) copied to where they now belong: a few stores
; a frame instead of a move of the whole buffer. Bytes from used_size on are never touched, as
; with the block move. Where the block move would leave the used part (no ring, or a scroll_speed
; above used_size), the ring is turned back to ring_start 0 and the block move itself runs.

ring_start:                             ; ring offset of byte 0 of the used part
        dw 0
ring_used:                              ; ring_size, for draw_scroller's rows
        dw 0

; ring_size: AX = used_size when the ring may hold the used part (scroller_width and
; glyph_height at least 1, (scroller_width + glyph_width) x glyph_height at most 32,000 without
; wrapping), else 0. Changes DX.
ring_size:
        mov ax, [scroller_width]
        or ax, ax
        jz .none
        add ax, [glyph_width]
        jc .none
        mul word [glyph_height]
        jc .none
        or ax, ax
        jz .none
        cmp ax, 32000
        jbe .done
.none:
        xor ax, ax
.done:
        ret

; ring_wrap: DI less BP when BP (a ring's size) is not 0 and DI has reached it.
ring_wrap:
        or bp, bp
        jz .done
        cmp di, bp
        jb .done
        sub di, bp
.done:
        ret

; stage_glyph: glyph_progress = 0; copies the glyph cell of code AL (glyph_offsets) from the
; font sheet into the staging columns of scroll_buffer.
stage_glyph:
        mov byte [glyph_progress], 0
        mov bl, al
        xor bh, bh
        shl bx, 1
        mov si, [bx + glyph_offsets]
        add si, image_font_sheet_offset
        call ring_size
        mov bp, ax                      ; the ring's size, 0 for none
        mov bx, [scroller_width]
        mov di, bx
        add di, [cs:ring_start]         ; ring offset of row 0's first staging column
        call ring_wrap
        mov ax, [glyph_width]
        add bx, ax                      ; row_length
        mov dx, [glyph_height]
        push ds
        pop es
        push ds
        mov_font_segment cx
        mov ds, cx
.row:
        push si
        push di
        mov cx, ax
        or bp, bp
        jz .copy
        mov cx, bp
        sub cx, di                      ; bytes up to the ring's end
        cmp cx, ax
        jae .whole
        add di, scroll_buffer           ; up to the ring's end ...
        rep movsb
        mov cx, ax                      ; ... then the rest from its start
        sub cx, bp
        pop di
        push di
        add cx, di
        xor di, di
        jmp .copy
.whole:
        mov cx, ax
.copy:
        add di, scroll_buffer
        rep movsb
        pop di
        pop si
        add si, 320
        add di, bx
        call ring_wrap
        dec dx
        jnz .row
        pop ds
        ret

; shift_scroll_buffer: byte i of the used part = byte i + scroll_speed, for i ascending from 0
; to used_size - scroll_speed - 1, as one block move of the buffer would give.
shift_scroll_buffer:
        mov si, [scroll_speed]
        or si, si
        jz .done
        call ring_size
        mov bp, ax
        or ax, ax
        jz .block_move
        cmp si, ax
        ja .to_start
        push ds                         ; the last scroll_speed bytes, from ring offset
        pop es                          ; ring_start + used_size - scroll_speed, to ring_start
        mov cx, si
        mov di, [cs:ring_start]
        add ax, di
        sub ax, si
        call ring_copy
        mov ax, [cs:ring_start]
        add ax, [scroll_speed]
        cmp ax, bp
        jb .moved
        sub ax, bp
.moved:
        mov [cs:ring_start], ax
.done:
        ret
.to_start:
        call ring_to_start
.block_move:
        mov si, [scroll_speed]
        mov ax, [scroller_width]
        add ax, [glyph_width]
        mul word [glyph_height]         ; used_size, 16 bits
        sub ax, si
        mov cx, ax
        add si, scroll_buffer
        mov di, scroll_buffer
        push ds
        pop es
        rep movsb                       ; bytes: a word at offset FFFFh would not wrap on every CPU
        ret

; ring_copy: CX bytes inside the ring of BP bytes at ES:scroll_buffer, ascending from ring offset
; AX to ring offset DI (each below 2 x BP), as one byte after another would be copied. Changes
; AX, CX, DX, SI, DI.
ring_copy:
        mov si, ax
.next:
        cmp si, bp
        jb .from_inside
        sub si, bp
.from_inside:
        call ring_wrap
        jcxz .done
        mov ax, bp                      ; the bytes before either offset reaches the ring's end
        sub ax, si
        mov dx, bp
        sub dx, di
        cmp dx, ax
        jae .nearer
        mov ax, dx
.nearer:
        cmp cx, ax
        jae .piece
        mov ax, cx
.piece:
        sub cx, ax
        xchg ax, cx                     ; CX: this piece, AX: what is left after it
        add si, scroll_buffer
        add di, scroll_buffer
        rep movsb
        sub si, scroll_buffer
        sub di, scroll_buffer
        mov cx, ax
        jmp .next
.done:
        ret

; ring_to_start: turns the ring of BP bytes back to ring_start 0, by three reversals. Changes AX,
; SI, DI.
ring_to_start:
        mov ax, [cs:ring_start]
        or ax, ax
        jz .done
        mov si, scroll_buffer
        mov di, si
        add di, ax
        push di
        dec di
        call reverse                    ; ring offsets 0 to ring_start - 1
        pop si
        mov di, scroll_buffer - 1
        add di, bp
        call reverse                    ; ring_start to used_size - 1
        mov si, scroll_buffer
        mov di, scroll_buffer - 1
        add di, bp
        call reverse                    ; the whole ring
        mov word [cs:ring_start], 0
.done:
        ret

; reverse: the bytes from DS:SI to DS:DI, both included, in reverse order. Changes AL, SI, DI.
reverse:
        cmp si, di
        jae .done
        mov al, [si]
        xchg al, [di]
        mov [si], al
        inc si
        dec di
        jmp reverse
.done:
        ret

; draw_scroller: stores every visible byte of the used part at its path position in the
; FrameBuffer: column_offsets[c] plus the running sum of row_steps up to its row.
draw_scroller:
        call ring_size
        mov [cs:ring_used], ax
        mov ax, vga_segment
        mov es, ax
        mov si, [cs:ring_start]         ; ring offset of the row's byte 0
        xor dx, dx                      ; the running row offset
        mov bp, [glyph_height]          ; the rows still to draw
.row:
        mov bx, [glyph_height]
        sub bx, bp
        shl bx, 1
        add dx, [bx + row_steps]
        mov bx, column_offsets
        mov cx, [scroller_width]
        mov ax, [cs:ring_used]
        or ax, ax
        jz .whole
        sub ax, si                      ; the columns up to the ring's end
        cmp ax, cx
        jae .whole
        sub cx, ax
        push cx
        mov cx, ax
        add si, scroll_buffer
        call draw_columns               ; up to the ring's end ...
        pop cx
        mov si, scroll_buffer           ; ... and on from its start
        jmp .draw
.whole:
        add si, scroll_buffer
.draw:
        call draw_columns
        sub si, scroll_buffer
        add si, [glyph_width]           ; over the staging columns
        mov ax, [cs:ring_used]
        or ax, ax
        jz .next
        cmp si, ax
        jb .next
        sub si, ax
.next:
        dec bp
        jnz .row
        ret

; draw_columns: CX columns (0: 65,536) of the buffer from DS:SI on, each stored at ES:(its
; column_offsets entry, from BX on, plus DX), in column order, eight stores a pass. SI and BX end
; past the columns drawn. Changes AX, CX, DI.
draw_columns:
        dec cx
        mov ax, cx
        and ax, 7
        xor ax, 7                       ; stores of the first pass left out
        shr cx, 1
        shr cx, 1
        shr cx, 1
        inc cx                          ; passes
        mov di, ax
        shl ax, 1
        sub bx, ax                      ; so that each store reads its own column's entry
        mov ax, di
        shl di, 1
        shl di, 1
        shl di, 1
        sub di, ax                      ; seven bytes a store
        add di, .stores
        jmp di
.stores:
%assign store 0
%rep 8
        lodsb
        mov di, [byte bx + 2 * store]
        add di, dx
        stosb
%assign store store + 1
%endrep
        add bx, 16
        loop .stores
        ret

; ---------------------------------------------------------------------------------------------
; Palette cycles.

; cycle_add: pushes a cycle of colours DH up to DL (excluded), with delay AL, on the cycle table.
cycle_add:
        inc word [last_cycle]
        mov bx, [last_cycle]
        shl bx, 1
        xor ah, ah
        mov [bx + delay], ax
        mov word [bx + countdown], 0
        mov al, dh
        mov [bx + first_colour], ax
        mov ah, 3
        mul ah
        mov [bx + start_offset], ax
        mov cx, ax
        mov al, dl
        mov ah, 3
        mul ah
        mov [bx + end_offset], ax
        sub ax, cx
        mov [bx + byte_length], ax
        ret

; cycle_drop: pops the newest cycle; its colours stay as they stand.
cycle_drop:
        dec word [last_cycle]
        ret

; cycle_restore: pops the newest cycle and gives its colours back their picture-palette values,
; in cycle_palette and in the DAC.
cycle_restore:
        mov bx, [last_cycle]
        dec word [last_cycle]
        shl bx, 1
        mov si, [bx + start_offset]
        mov di, si
        mov cx, [bx + byte_length]
        mov al, [bx + first_colour]
        ; fall through

; copy_and_send: CX picture-palette bytes from byte SI into cycle_palette at byte DI, then the
; same bytes of cycle_palette to the DAC from colour AL.
copy_and_send:
        push ax
        push cx
        push di
        add di, cycle_palette
        call copy_from_picture_palette
        pop si
        add si, cycle_palette
        pop cx
        pop ax
        jmp write_dac_range

; palette_copy: picture-palette colours DH up to DL (excluded) into cycle_palette and the DAC
; from colour AL on; fills the five PALETTE_COPY working words.
palette_copy:
        xor ah, ah
        mov [copy_dest_colour], ax
        mov bl, al
        mov ah, 3
        mul ah
        mov [copy_dest_start], ax
        mov di, ax
        mov al, dh
        mov ah, 3
        mul ah
        mov [copy_source_start], ax
        mov si, ax
        mov al, dl
        mov ah, 3
        mul ah
        mov [copy_source_end], ax
        sub ax, si
        mov [copy_byte_count], ax
        mov cx, ax
        mov al, bl
        jmp copy_and_send

; upload_cycle_ranges: every active cycle's range of cycle_palette to the DAC, index 0 first.
upload_cycle_ranges:
        xor bx, bx
.next:
        mov ax, [last_cycle]
        shl ax, 1
        cmp bx, ax
        jg .done
        mov al, [bx + first_colour]
        mov si, [bx + start_offset]
        add si, cycle_palette
        mov cx, [bx + byte_length]
        call write_dac_range
        inc bx
        inc bx
        jmp .next
.done:
        ret

; cycle_step: counts down or rotates every active cycle inside cycle_palette: each colour of the
; range takes the next one's value, the first colour's value goes to the top.
cycle_step:
        push ds
        pop es
        xor bx, bx
.next:
        mov ax, [last_cycle]
        shl ax, 1
        cmp bx, ax
        jg .done
        mov ax, [bx + delay]
        or ax, ax
        jz .rotate
        cmp word [bx + countdown], 0
        je .rotate
        dec word [bx + countdown]
        jmp .following
.rotate:
        mov [bx + countdown], ax
        mov si, [bx + start_offset]
        add si, cycle_palette
        mov ax, [si]                    ; the rotation store: AX and DL
        mov dl, [si + 2]
        mov di, si
        add si, 3
        mov cx, [bx + byte_length]
        sub cx, 3
        rep movsb
        mov di, [bx + end_offset]
        mov [di + cycle_palette - 3], ax
        mov [di + cycle_palette - 1], dl
.following:
        inc bx
        inc bx
        jmp .next
.done:
        ret

; ---------------------------------------------------------------------------------------------
; Palette fades: one step is one pass over work_palette and one block write of the DAC, followed
; by one retrace wait.

; lead_in_fade: the DAC as it stands to black in fade_out_steps steps.
lead_in_fade:
        call read_dac_block
        jmp fade_to_black

; closing_fade_out: the DAC as it stands to black in 64 steps.
closing_fade_out:
        call read_dac_block
        mov byte [fade_out_steps], 64
        ; fall through

; fade_to_black: every component of work_palette above 0 down by 1, per step; counts
; fade_out_steps down to 0.
fade_to_black:
        mov si, work_palette
        mov cx, palette_size
.component:
        cmp byte [si], 0
        je .black
        dec byte [si]
.black:
        inc si
        loop .component
        call end_fade_step
        dec byte [fade_out_steps]
        jnz fade_to_black
        ret

; opening_fade_in: work_palette black into the DAC, the picture into the FrameBuffer, then
; fade_in_steps steps of work_palette towards target_palette (the picture palette).
opening_fade_in:
        push ds
        pop es
        mov di, work_palette
        mov cx, palette_size / 2
        xor ax, ax
        rep stosw
        xor si, si
        mov di, target_palette
        mov cx, palette_size
        call copy_from_picture_palette
        push ds
        pop es
        mov dx, work_palette
        call write_dac_block
        call copy_picture
.step:
        mov si, work_palette
        mov cx, palette_size
.component:
        mov al, [si]
        cmp al, [si + target_palette - work_palette]
        je .reached
        inc byte [si]
.reached:
        inc si
        loop .component
        call end_fade_step
        dec byte [fade_in_steps]
        jnz .step
        ret

; end_fade_step: work_palette into the DAC, then one retrace wait.
end_fade_step:
        push ds
        pop es
        mov dx, work_palette
        call write_dac_block
        jmp wait_retrace_start

; ---------------------------------------------------------------------------------------------
; Tile transitions: one 20 x 20 tile per frame, 160 frames.

; opening_tiles_in: the picture palette into the DAC, then the tiles of tile_order_in copied
; from the picture.
opening_tiles_in:
        call set_picture_palette
        mov bx, tile_order_in
        mov al, 0
        jmp run_tiles

; closing_tiles_out: the tiles of tile_order_out cleared to colour 0.
closing_tiles_out:
        mov bx, tile_order_out
        mov al, 1
        ; fall through

; run_tiles: tile_mode = AL (0 copy, 1 clear); for tile_counter 0 to 159, copy_tile or
; clear_tile of the table at BX, each followed by a retrace wait.
run_tiles:
        mov [tile_mode], al
        mov word [tile_counter], 0
.next:
        mov si, [tile_counter]
        mov al, [bx + si]
        push bx
        cmp byte [tile_mode], 0
        jne .clear
        call copy_tile
        jmp .wait
.clear:
        call clear_tile
.wait:
        call wait_retrace_start
        pop bx
        inc word [tile_counter]
        cmp word [tile_counter], tile_order_size
        jne .next
        ret

; tile_origin: DI = FrameBuffer offset of tile byte AL's first pixel (row x 6400 + column x 20);
; CF set for a tile row below the screen (bytes A0h up), which is skipped.
tile_origin:
        cmp al, tile_rows << 4
        cmc
        jc .done
        mov bl, al
        mov cl, 4
        shr al, cl
        mov ah, 0
        mov dx, 320 * tile_size
        mul dx
        mov di, ax
        mov al, bl
        and al, 0Fh
        mov ah, tile_size
        mul ah
        add di, ax                      ; clears CF
.done:
        ret

; copy_tile: the 400 pixels of tile AL from the picture into the FrameBuffer.
copy_tile:
        call tile_origin
        jc .done
        push ds
        mov ax, vga_segment
        mov es, ax
        mov_picture_segment ax
        mov ds, ax
        mov dx, tile_size
.row:
        lea si, [di + image_picture_offset]
        mov cx, tile_size / 2
        rep movsw
        add di, 320 - tile_size
        dec dx
        jnz .row
        pop ds
.done:
        ret

; clear_tile: the 400 pixels of tile AL in the FrameBuffer to colour 0.
clear_tile:
        call tile_origin
        jc .done
        mov ax, vga_segment
        mov es, ax
        mov dx, tile_size
        xor ax, ax
.row:
        mov cx, tile_size / 2
        rep stosw
        add di, 320 - tile_size
        dec dx
        jnz .row
.done:
        ret

; ---------------------------------------------------------------------------------------------
; Split-screen slides.

; opening_slide_up: picture palette, display start 7FFFh, the picture copied after a retrace,
; then split_line from 400 down to 0 by opening_slide_step, one value per frame.
opening_slide_up:
        call set_picture_palette
        call wait_retrace_start
        call set_display_start
        call copy_picture_after_retrace
        mov word [split_line], 400
.next:
        mov ax, [split_line]
        call set_split_line
        mov ax, [split_line]
        or ax, ax
        jz .done
        sub ax, [opening_slide_step]
        jnc .store
        xor ax, ax                      ; a step that passes 0 ends on 0
.store:
        mov [split_line], ax
        jmp .next
.done:
        ret

; closing_slide_down: display start 7FFFh, then split_line from closing_slide_step up by that
; step, one value per frame, until it passes 401.
closing_slide_down:
        call wait_retrace_start
        call set_display_start
        mov word [split_line], 0
.next:
        mov ax, [split_line]
        add ax, [closing_slide_step]
        mov [split_line], ax
        call set_split_line
        cmp word [split_line], 401
        jbe .next
        ret

code_end:
        times image_code_size - ($ - $$) db 0   ; negative, an error, when the code does not fit

; ---------------------------------------------------------------------------------------------
; The executable header: the image starts at paragraph 14 and is image_size bytes long; the
; stack is the image's last 520 bytes; the relocation table lists every mov_segment.

image_stack_segment equ (image_size - 20Eh) >> 4
file_size equ 224 + image_size

section .header
        db "MZ"
        dw file_size % 512
        dw (file_size + 511) / 512
        dw relocation_count
        dw 224 / 16                     ; header paragraphs
        dw 1                            ; minimum extra paragraphs
        dw 0FFFFh                       ; maximum extra paragraphs
        dw image_stack_segment
        dw image_size - image_stack_segment * 16
        dw 0                            ; checksum
        dw entry                        ; IP
        dw 0                            ; CS
        dw 40h                          ; relocation table
        dw 0                            ; overlay
        times 40h - ($ - $$) db 0
%assign i 0
%rep relocation_count
        dw relocation_%[i], 0
  %assign i i + 1
%endrep
        times 224 - ($ - $$) db 0       ; negative, an error, past 40 relocations

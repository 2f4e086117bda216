# Start-up code of the DOS .COM programs.
#
# Targets MS-DOS 2.0 or later on a 386 or later, in real mode. DOS loads a
# .COM image at offset 100h of one segment and jumps there with CS = DS =
# ES = SS; nothing else about the registers is promised. This sets the
# segments, gives the C++ code a clean 16-bit stack (upper half of ESP zero),
# zeroes .bss, runs the constructors, calls main and ends through INT 21h
# function 4Ch with main's result. The C++ side is built with g++ -m16, so
# every call into it is a 32-bit calll and it returns with retl.
# Depends on: the symbols of com.ld.

        .code16
        .section .startup, "ax"
        .globl _start
_start:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cli
        movw    %ax, %ss
        movzwl  %sp, %esp
        andw    $0xFFFC, %sp
        sti
        cld

        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        movl    (%si), %eax
        pushw   %si
        calll   *%eax
        popw    %si
        addw    $4, %si
        jmp     1b

2:      calll   main
        movb    $0x4C, %ah
        int     $0x21

        .section .note.GNU-stack, "", @progbits

/* Layout of the DOS .COM programs: one image from offset 0x100 of its
 * segment, start-up code first, then code, constants, the constructor table
 * and data; .bss follows without taking room in the file, and the stack
 * grows down from the top of the segment towards it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_RESERVE = 0x2000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text.unlikely .text.unlikely.*)
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) *(.gnu.lto*) }
}

ASSERT(__bss_end + STACK_RESERVE <= 0x10000, "the program and its stack do not fit in one 64 KiB segment")

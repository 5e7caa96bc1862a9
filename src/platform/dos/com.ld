/* One flat .COM image: DOS loads the file at offset 0x100 of its segment,
   after the program segment prefix, with CS = DS = ES = SS. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest the launcher was measured to go is 864 bytes (a first run
   with the game started); the rest is for the interrupt handlers that run
   on it. */
stack_size = 1536;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Static constructors are not run: there must be none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  image_end = .;

  /* Not in the file: the start-up code zeroes it, since DOS does not. */
  .bss (NOLOAD) : {
    bss_start = .;
    *(.bss .bss.* COMMON)
    bss_end = .;
  }
  . = ALIGN(16);
  . += stack_size;
  stack_top = .;

  /* The paragraphs the program keeps when it shrinks its memory block,
     counted from the program segment prefix. */
  program_paragraphs = (stack_top + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(image_end <= 0x10000, "the program does not fit one 64 KiB segment")
ASSERT(stack_top <= 0x10000, "the program and its stack do not fit one 64 KiB segment")
ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run in the DOS build")

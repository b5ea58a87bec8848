( The executable header. SAVE assembles it in the last 32 bytes of    )
( the program segment prefix, right below the image, so that header   )
( and image go to the file in one write. DOS loads what follows the   )
( header 10h paragraphs above the prefix and starts it at the prefix  )
( segment's 0100h: every address of the image comes back unchanged,   )
( and the font pool behind the image lands at offset 0 of the segment )
( 1000h paragraphs above, where EXE-BOOT finds it.                    )

DECIMAL

32 CONSTANT HEADER-LENGTH ( -- 32 )
224 CONSTANT HEADER-ADDRESS ( -- 224 ) ( 00E0h: the header's place )
226 CONSTANT FILE-LENGTH-BYTE ( -- 226 ) ( bytes in the last page )
228 CONSTANT FILE-LENGTH-BLOCK ( -- 228 ) ( number of 512-byte pages )
234 CONSTANT FILE-MEMORY-MINIMUM ( -- 234 ) ( extra paragraphs asked )

( Page and length fields are filled in when saving. The minimum asks  )
( DOS for the font, stack and frame segments above the image, so that )
( a PC without room for them refuses to start the system. The stack   )
( is the system's own segment, STACK-PARAGRAPHS above the prefix, and )
( the header counts segments from the image, 10h paragraphs above the )
( prefix: the entry code pushes once before it selects that segment   )
( itself.                                                             )
CREATE EXE-HEADER ( -- a )
   HEX  5A4D ,  0 ,  0 ,  0 ,        ( MZ, last page, pages, no relocations )
   2 ,  3000 ,  FFFF ,               ( header paragraphs, extra paragraphs  )
   STACK-PARAGRAPHS 10 - ,  EMPTY-SP ,  0 ,   ( SS:SP, checksum          )
   100 ,  FFF0 ,  1C ,  0 ,          ( IP, CS: the prefix, table, overlay   )
   0 ,  0 ,                          ( the relocation table's place, empty  )
   DECIMAL

: PATCH ( x a -- old ) DUP @ PUSH ! POP ;

( The pool's length in the page arithmetic stays within a cell.       )
65248 CONSTANT LONGEST-FONT-POOL ( -- n )
: ?POOL-FITS ( -- )
   LONGEST-FONT-POOL FONT-POINTER @ U< ABORT" Font pool too long to save, Aborted." ;

( The file is 65312 bytes of header and image, then the pool.         )
: TOTAL-FILE-SIZE ( -- pages last )
   FONT-POINTER @ DUP 287 + 512 U/ 128 +  SWAP 224 - 511 AND ;

( The segments from the prefix up to the end of the frame segment,    )
( 4000h paragraphs, less what DOS gives with the file: 10h for the    )
( prefix, FF0h for the image and the pool rounded up to paragraphs.   )
: MEMORY-MINIMUM ( -- paragraphs )
   $3000 FONT-POINTER @ 15 + 16 U/ - ;

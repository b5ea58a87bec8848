( Memory dumps: 16 bytes a line, in hexadecimal and as characters,    )
( whatever the base is.                                               )

HEADLESS : .BYTES ( a -- a+8 ) 8 FOR C@+ 3 U.R NEXT ;
( Only the printable characters show; the rest are full stops.        )
HEADLESS : .CHARS ( a -- a+8 )
   8 FOR C@+ DUP 32 127 WITHIN NOT IF DROP 46 THEN EMIT NEXT ;
: DUMP ( a -- a+16 )
   BASE @ PUSH HEX  CR DUP 5 U.R SPACE
   DUP .BYTES SPACE .BYTES DROP  2 SPACES .CHARS SPACE .CHARS SPACE
   POP BASE ! ;
( A key pauses the dump; Escape ends it.                              )
: DU ( a n -- ) FOR DUMP ?SCROLL NEXT DROP ;

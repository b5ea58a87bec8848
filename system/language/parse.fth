( Parsing and number conversion. WORD takes the next word of the      )
( current source and leaves it counted at HERE, where a header or a   )
( string is built around it and where an error report finds it.       )

( The source: a block while BLK is set, else the line of the file     )
( being loaded, else the typed line. The block buffers come later in  )
( the build; file loading supplies the refill.                        )
HEADLESS DEFER SOURCE-BLOCK ( blk -- a )
DEFER ?REFILL ( h -- a n )
: SOURCE ( -- a n )
   BLK @ ?DUP IF SOURCE-BLOCK 1024 EXIT THEN
   FBLK @ ?DUP IF ?REFILL EXIT THEN
   TIB @ #TIB @ ;

( Never more than the string holds.                                   )
: /STRING ( a n k -- a+k' n-k' ) OVER MIN DUP PUSH - SWAP POP + SWAP ;

( Only the delimiter delimits, and only one after the word is taken:  )
( >IN stops just past it, or one past the end of the source.          )
HEADLESS : PARSE-WORD ( c -- a n )
   PUSH SOURCE OVER SWAP >IN @ /STRING
   I -LEADING= OVER SWAP POP -LEADING<> DROP
   ROT OVER SWAP - 1+ >IN !  OVER - ;
( A word longer than its count byte can hold is refused, and the part )
( that fits stays at HERE for the error report.                       )
: WORD ( c -- a )
   PARSE-WORD DUP 255 > PUSH 255 MIN  HERE PARSED-AT !
   DUP HERE C! HERE 1+ SWAP CMOVE  POP ABORT" too long"  HERE ;

( Below base 2 a conversion never ends or divides by zero, above 36   )
( its digits are no longer 0 to 9 and A to Z: such a base is refused  )
( and decimal comes back.                                             )
HEADLESS : (RADIX ( -- n )
   BASE @ DUP 2 37 WITHIN IF EXIT THEN DROP DECIMAL -1 ABORT" bad base" ;
' (RADIX IS RADIX

( Digits are 0 to 9 and the capital letters; anything else, lower     )
( case included, gives a value no base accepts.                       )
HEADLESS : DIGIT-VALUE ( c -- d ) 48 - DUP 9 > IF 7 - DUP 10 < IF DROP -1 THEN THEN ;
: -DIGIT ( c -- d ) DIGIT-VALUE DUP RADIX U< NOT ABORT" ?" ;

( A number is an optional minus, an optional dollar for hexadecimal,  )
( then digits or a quote and a character. The conversion notes a bad  )
( digit and goes on, so that BASE is back before the error report.    )
HEADLESS : PREFIX? ( a n c -- a n f ) PUSH DUP IF OVER C@ POP = EXIT THEN POP DROP 0 ;
HEADLESS : +DIGIT ( x f c -- x' f' )
   DIGIT-VALUE DUP BASE @ U< ROT AND PUSH SWAP BASE @ * + POP ;
HEADLESS : DIGITS ( a n -- x f )
   0 -1 ROT FOR ROT C@+ PUSH ROT ROT POP +DIGIT NEXT ROT DROP ;
: (SNUMBER ( a n -- x )
   RADIX PUSH
   45 PREFIX? DUP PUSH IF 1 /STRING THEN
   36 PREFIX? IF 16 BASE ! 1 /STRING THEN
   39 PREFIX? IF DROP 1+ C@ -1 ELSE DIGITS THEN
   SWAP POP IF NEGATE THEN SWAP
   POP BASE !  NOT ABORT" ?" ;
: SNUMBER ( a -- x ) COUNT (SNUMBER ;
DEFER NUMBER ( a -- x )  ' SNUMBER IS NUMBER

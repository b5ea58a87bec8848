( The character stream of a document: printable bytes stand for       )
( themselves, every other byte starts a function code, dispatched     )
( through two tables. Layout codes vanish, tabs become blanks and     )
( each change of attribute or font becomes a phrase of source text,   )
( " wpf " number handler, written straight into the line at a.        )
( A handler leaves a character for the line reader to store, or -1    )
( for none: 13 ends the line, 26 ends it as the end of the file does. )

( The file input buffer is 258 bytes. Nothing is stored past it: a    )
( line too long for it is refused, naming the file, which the frames  )
( keep with the rest of a file's state.                               )
HEADLESS CREATE LOAD-NAME ( -- a )  64 ALLOT
HEADLESS : KEEP-NAME ( a -- a )
   DUP COUNT 63 MIN DUP LOAD-NAME C! LOAD-NAME 1+ SWAP CMOVE ;
( A refusal names the file: its name goes where the report looks for  )
( the word parsed last, for FLOAD too, which parses no name.          )
HEADLESS : NAME-THE-FILE ( -- ) LOAD-NAME HERE 64 CMOVE ;
HEADLESS : TOO-LONG ( -- )
   NAME-THE-FILE  -1 ABORT" has a line too long for the file input buffer, Aborted." ;
HEADLESS : ?ROOM ( a n -- a n ) 2DUP + FIB @ 258 + SWAP U< IF TOO-LONG THEN ;

( Bit masks of the attributes that mark comment text: extra large.    )
CREATE ?COMMENT ( -- a )  1 ,
( True while the stream is inside comment text.                       )
VARIABLE ?REMARK ( -- a )
( True while changes are written out as phrases; a quote switches it. )
CREATE ?EXPAND ( -- a )  -1 ,

: ?>FIB ( a -- a -1 ) -1 ;
: (SINGLE ( a c -- a -1 ) DROP ?>FIB ;
: (NEWLINE ( a c -- a 13 ) DROP 13 ;
: (HYPHEN ( a c -- a 45 ) DROP 45 ;
: (TAB ( a c -- a 32 ) DROP 8 DROP-CHAR 32 ;
( A code of n + 2 bytes: n + 1 follow the one read.                   )
: (FIX ( a c n -- a -1 ) 1+ DROP-CHAR DROP ?>FIB ;
: (1FIX ( a c -- a -1 ) 1 (FIX ;
: (2FIX ( a c -- a -1 ) 2 (FIX ;
: (3FIX ( a c -- a -1 ) 3 (FIX ;
: (4FIX ( a c -- a -1 ) 4 (FIX ;
: (5FIX ( a c -- a -1 ) 5 (FIX ;
: (6FIX ( a c -- a -1 ) 6 (FIX ;
: (7FIX ( a c -- a -1 ) 7 (FIX ;
: (8FIX ( a c -- a -1 ) 8 (FIX ;
: (9FIX ( a c -- a -1 ) 9 (FIX ;
( Subfunction, then the length of everything after the length field.  )
: (VARIABLE ( a c -- a -1 ) DROP 1 DROP-CHAR READ-WORD DROP-CHAR ?>FIB ;

( Digits unsigned in the current base, most significant first.        )
HEADLESS : #DIGITS ( u -- n ) 0 SWAP BEGIN BASE @ U/ SWAP 1+ SWAP DUP 0= UNTIL DROP ;
HEADLESS : DIGIT> ( p u -- p' u' ) BASE @ U/MOD PUSH DIGIT SWAP 1- DUP PUSH C! POP POP ;
: N>STR ( u a -- a n )
   OVER #DIGITS DUP PUSH OVER + ROT I FOR DIGIT> NEXT 2DROP POP ;

( A phrase is laid piece by piece, each piece checked for room.       )
HEADLESS : +CHARS ( a s n -- a' ) ROT SWAP ?ROOM 2DUP + PUSH CMOVE POP ;
HEADLESS : +STRING ( a s -- a' ) COUNT +CHARS ;
( The number is written in BASE, which must be one that numbers can   )
( be written in, as for all number output.                            )
HEADLESS : +NUMBER ( a u -- a' ) RADIX DROP SWAP OVER #DIGITS ?ROOM DROP N>STR + ;
HEADLESS : PHRASE ( a x s -- a' -1 )
   PUSH PUSH "  wpf " +STRING POP +NUMBER POP +STRING ?>FIB ;

( Attribute k has the mask 2 to the power k; from 16 on, 0. The       )
( comment attributes switch the comment state instead of a phrase.    )
HEADLESS : MASK ( k -- x ) 1 SWAP FOR 2* NEXT ;
HEADLESS : ATTRIB-CODE ( -- x f ) CHAR-READ MASK 1 DROP-CHAR DUP ?COMMENT @ AND ;
: (ATTRIB-ON ( a c -- a' r )
   DROP ATTRIB-CODE IF DROP ?REMARK ON ?>FIB EXIT THEN
   ?EXPAND @ IF "  ATTR-ON " PHRASE EXIT THEN DROP ?>FIB ;
: (ATTRIB-OFF ( a c -- a' r )
   DROP ATTRIB-CODE IF DROP ?REMARK OFF ?>FIB EXIT THEN
   ?EXPAND @ IF "  ATTR-OFF " PHRASE EXIT THEN DROP ?>FIB ;

( A change of font carries its number at offset 29 of the code and is )
( passed over by its own length field, whatever the version wrote:    )
( 5.0 lays the code in 36 bytes, 5.1 in 39. A code too short to hold  )
( the number is passed over like any other; the length is unsigned.   )
HEADLESS : FONT-NUMBER ( -- n true | false )
   READ-WORD DUP 26 U< IF DROP-CHAR 0 EXIT THEN
   25 DROP-CHAR CHAR-READ SWAP 26 - DROP-CHAR -1 ;
: (FONT-CHANGE ( a c -- a' r )
   DROP CHAR-READ 1 = NOT IF READ-WORD DROP-CHAR ?>FIB EXIT THEN
   FONT-NUMBER NOT IF ?>FIB EXIT THEN
   ?EXPAND @ IF "  FONT-CHANGE " PHRASE EXIT THEN DROP ?>FIB ;

( Bytes 0 to 31.                                                      )
CREATE WP-CONTROL ( -- a )
   ' NOP ,                           ( 00h )
   ' (SINGLE                         ( 01h to 09h )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      ,
   ' (NEWLINE                        ( 0Ah to 0Dh )
      DUP ,  DUP ,  DUP ,  ,
   ' (SINGLE                         ( 0Eh to 19h )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  ,
   ' NOP ,                           ( 1Ah )
   ' (SINGLE                         ( 1Bh to 1Fh )
      DUP ,  DUP ,  DUP ,  DUP ,  ,
( Bytes 128 to 255.                                                   )
CREATE FUNCTION-TABLE ( -- a )
   ' (SINGLE                         ( 80h to 8Bh )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  ,
   ' (NEWLINE ,                      ( 8Ch )
   ' (SINGLE                         ( 8Dh to A8h )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  ,
   ' (HYPHEN                         ( A9h to AEh )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  ,
   ' (SINGLE                         ( AFh to BFh )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      ,
   ' (2FIX ,                         ( C0h )
   ' (TAB ,                          ( C1h )
   ' (9FIX ,                         ( C2h )
   ' (ATTRIB-ON ,                    ( C3h )
   ' (ATTRIB-OFF ,                   ( C4h )
   ' (3FIX ,                         ( C5h )
   ' (4FIX ,                         ( C6h )
   ' (5FIX ,                         ( C7h )
   ' NOP                             ( C8h to CFh )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  ,
   ' (VARIABLE ,                     ( D0h )
   ' (FONT-CHANGE ,                  ( D1h )
   ' (VARIABLE                       ( D2h to FFh )
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  DUP ,
      DUP ,  DUP ,  DUP ,  DUP ,  DUP ,  ,
( The tables in use; a program may put its own in their place.        )
CREATE WPC ( -- a )  ' WP-CONTROL 3 + ,
CREATE WPF ( -- a )  ' FUNCTION-TABLE 3 + ,

HEADLESS : DISPATCH ( a c -- a' r )
   DUP 32 < IF DUP 2* WPC @ + @ EXECUTE EXIT THEN
   DUP 127 > IF DUP 128 - 2* WPF @ + @ EXECUTE THEN ;
( A plain text file gives its bytes as they are.                      )
: CH-READ ( a -- a' r ) CHAR-READ ?WPLOADING @ IF DISPATCH THEN ;

( The initial codes of the prefix run through the same handlers, into )
( PAD, for their effect on the comment state. The walk ends at the    )
( packet's end, or at the end of the file, whatever a code's length   )
( claims.                                                             )
HEADLESS CREATE PACKET-END ( -- a )  0 , 0 ,
HEADLESS : IN-PACKET? ( -- f ) EOF? IF 0 EXIT THEN FBLK @ POSITION@ PACKET-END 2@ UD< ;
: READ-PACKET-03 ( dpos dlen -- )
   PUSH PUSH 2DUP FBLK @ >POSITION POP POP D+ PACKET-END 2!
   1 #BYTES-READ !  BEGIN IN-PACKET? WHILE PAD CHAR-READ DISPATCH 2DROP REPEAT ;

( Block buffers.                                                      )
( Four 1024-byte buffers fill the top of the segment, buffer n at     )
( 10000h - 1024 * n - 1024. Cell n of BUFFERS holds the number of the )
( block in buffer n, bit 15 set when it was changed; 7FFFh marks an   )
( empty buffer. PREV is the buffer used last, which replacement never )
( takes; OLDEST the buffer taken last, after which the next is sought. )

DECIMAL

HEADLESS : BUF-ADDR ( n -- a ) -1024 * 1024 - ;
HEADLESS : HOLDS? ( blk n -- f ) BUFFERS @ $7FFF AND = ;

( A hit returns from BLOCK itself: the loop index and BLOCK's return  )
( point are dropped. Numbers from 7FFFh up name no block; they are    )
( never found, so that LBLK refuses them instead of a buffer          )
( answering for another block.                                        )
HEADLESS : FIND-BUFFER ( blk -- blk )
   DUP $7FFF U< IF NB 1+ FOR DUP I HOLDS? IF
      DROP I DUP PREV ! BUF-ADDR POP POP 2DROP EXIT THEN NEXT THEN ;

( The next buffer in turn that is not PREV.                           )
HEADLESS : AFTER-OLDEST ( -- n ) OLDEST @ BEGIN 1+ NB AND DUP PREV @ = NOT UNTIL ;
( Empties buffer n before anything is written from it, so that a      )
( write that aborts leaves no buffer claiming a block it lost.        )
HEADLESS : VACATE ( n -- old ) BUFFERS DUP @ $7FFF ROT ! ;
( A clean buffer needs no writing: NEXT-BUFFER then returns straight  )
( to the caller of (BUFFER.                                           )
HEADLESS : NEXT-BUFFER ( blk -- blk a | blk a old )
   AFTER-OLDEST DUP OLDEST ! DUP PREV ! DUP BUF-ADDR SWAP VACATE
   DUP 0< IF EXIT THEN DROP POP DROP ;

( Leaves the unit's file positioned at the block.                     )
HEADLESS : SEEK-BLOCK ( blk -- h ) LBLK SWAP 1024 M* ROT DUP PUSH >POSITION POP ;
HEADLESS : WRITE-OUT ( a old -- ) $7FFF AND SEEK-BLOCK PUSH 1024 POP FILE-WRITE ;
HEADLESS : (BUFFER ( blk -- blk a ) NEXT-BUFFER OVER SWAP WRITE-OUT ;

( Past the end of a short last block the buffer reads as blanks, not  )
( as what it held before.                                             )
HEADLESS : BLANK-REST ( a -- ) #BYTES-READ @ DUP PUSH + 1024 POP - 32 FILL ;
HEADLESS : READ-BLOCK ( blk a -- blk a )
   OVER SEEK-BLOCK OVER 1024 ROT FILE-READ DUP BLANK-REST ;
HEADLESS : ASSIGN-BUFFER ( blk a -- a ) SWAP OLDEST @ DUP PREV ! BUFFERS ! ;

( BUFFER never leaves a second buffer claiming its block, which a     )
( later BLOCK could find with old text: the other claim is given up,  )
( its change written first.                                           )
HEADLESS : RELEASE ( n -- )
   DUP VACATE DUP 0< IF SWAP BUF-ADDR SWAP WRITE-OUT ELSE 2DROP THEN ;
HEADLESS : DISOWN ( blk -- blk ) NB 1+ FOR DUP I HOLDS? IF I RELEASE THEN NEXT ;
( A buffer never claims a block that does not exist.                  )
: BUFFER ( blk -- a ) DUP LBLK 2DROP DISOWN (BUFFER ASSIGN-BUFFER ;
: BLOCK ( blk -- a ) FIND-BUFFER (BUFFER READ-BLOCK ASSIGN-BUFFER ;
: UPDATE ( -- ) PREV @ BUFFERS DUP @ $8000 OR SWAP ! ;

( Four replacements by the empty marker visit every buffer once,      )
( writing the changed ones.                                           )
: FLUSH ( -- ) NB 1+ FOR $7FFF (BUFFER ASSIGN-BUFFER DROP NEXT ;
: BYE ( -- ) FLUSH (BYE ;
( Every cell says block 0 unchanged, so the flush writes nothing.     )
: EMPTY-BUFFERS ( -- ) PREV 12 0 FILL FLUSH ;

( The source is read before the target is claimed: a source that      )
( cannot be read leaves the target alone, and a block copied onto     )
( itself keeps its text.                                              )
: COPY ( from to -- ) SWAP BLOCK SWAP BUFFER 1024 CMOVE UPDATE FLUSH ;
( The last block first, so that a range can move up over itself.      )
: COPIES ( from to n -- ) FOR 2DUP I + SWAP I + SWAP COPY NEXT 2DROP ;
: CLEAR ( blk -- ) BLOCK 1024 32 FILL UPDATE ;
: HEAVY? ( blk -- n ) BLOCK 1024 -TRAILING NIP ;

( One step of SETTLE: src moves down onto dst when dst is blank.      )
HEADLESS : CLOSE-UP ( dst src -- dst' src )
   OVER HEAVY? IF 1 +UNDER EXIT THEN
   DUP HEAVY? IF 2DUP SWAP COPY DUP CLEAR 1 +UNDER THEN ;
: SETTLE ( first last -- ) OVER - 0 MAX SWAP DUP ROT FOR 1+ CLOSE-UP NEXT 2DROP ;

HEADLESS : BLANK-AT? ( first b -- first b f ) 2DUP > IF 0 ELSE DUP HEAVY? 0= THEN ;
HEADLESS : TEXT-BLOCKS ( u -- n ) RANGE BEGIN BLANK-AT? WHILE 1- REPEAT SWAP - 1+ ;
HEADLESS : CUT ( u n -- ) 1024 M* ROT DUP PUSH HANDLE @ SET-FILE-SIZE POP ?OPEN ;
( A unit of more than 1000 blocks is left whole: its blocks past 999  )
( have no block numbers, so nothing tells whether they hold text.     )
: CHOP ( u -- ) FLUSH DUP #BLOCKS @ 1000 SWAP U< IF DROP ELSE DUP TEXT-BLOCKS CUT THEN ;

( Dictionary space. H is the next free byte; everything compiled is   )
( laid at HERE. dA is taken from compiled addresses, so that code     )
( made at one place can run at another.                               )

: HERE ( -- a ) H @ ;
( A scratch area that moves with HERE, clear of the parsed word.      )
: PAD ( -- a ) HERE 256 + ;
: ALLOT ( n -- ) H +! ;
: , ( x -- ) HERE ! 2 ALLOT ;
: C, ( c -- ) HERE C! 1 ALLOT ;
: ,A ( a -- ) dA @ - , ;

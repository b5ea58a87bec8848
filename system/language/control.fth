( Control structures and inline strings, compiled by the COMPILER     )
( words below. Forward branches are laid as 0 and patched; every      )
( target is laid less dA.                                             )

COMPILER
( Compiles a COMPILER word instead of running it.                     )
: \ ( -- ) 4 -' ABORT" ?" ,A ;
: BEGIN ( -- a ) HERE ;
: UNTIL ( a -- ) ?PENDING COMPILE ?BRANCH ,A ;
: AGAIN ( a -- ) ?PENDING COMPILE BRANCH ,A ;
: THEN ( a -- ) ?PENDING HERE dA @ - SWAP ! ;
: IF ( -- a ) COMPILE ?BRANCH HERE 0 , ;
: WHILE ( a1 -- a2 a1 ) \ IF SWAP ;
: REPEAT ( a2 a1 -- ) \ AGAIN \ THEN ;
: ELSE ( a1 -- a2 ) ?PENDING COMPILE BRANCH HERE 0 , SWAP \ THEN ;
( The count's test comes first: (FOR jumps to the closing cell pair.  )
: FOR ( -- a ) COMPILE (FOR) HERE 0 , ;
: NEXT ( a -- ) ?PENDING DUP \ THEN COMPILE (NEXT) 2 + ,A ;
: ABORT" ( -- ) COMPILE (ABORT") 34 STRING ;
: ." ( -- ) COMPILE (.") 34 STRING ;
( Nothing keeps a comment, so it may be of any length.                )
: ( ( -- ) 41 PARSE-WORD 2DROP ;
: IS ( -- ) 'VECTOR \ SLITERAL COMPILE ! ;
: " ( -- ) COMPILE (") 34 STRING 0 C, ;
( Equal: the selector is dropped and the code behind OF runs.         )
: OF ( -- a ) COMPILE OVER COMPILE = \ IF COMPILE DROP ;
( Closes k pending branches; k comes from between [ and ].            )
: THENS ( a1 ... ak k -- ) FOR \ THEN NEXT ;
FORTH

: ( ( -- ) \ ( ;
: ." ( -- ) 34 WORD TYPE$ ;
( The string stays in the dictionary.                                 )
: " ( -- a ) HERE 34 STRING 0 C, ;

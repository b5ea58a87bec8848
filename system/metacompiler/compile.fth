( The words of the kernel's source inside a colon definition. Each    )
( lays what the system's COMPILER word of that name lays, with the    )
( target's runtimes. Inside these definitions every name is the       )
( system's own.                                                       )

META-COMPILING DEFINITIONS
( The definition leaves the stack as it found it.                     )
: ; ( -- )
   DEPTH T-COLON-DEPTH @ = NOT ABORT" unbalanced"
   REVEAL  <EXIT> T,  CLOSE-COLON ;
: [ ( -- ) COMPILING OFF ;
: IF ( -- a ) <?BRANCH> T, >MARK ;
: ELSE ( a1 -- a2 ) ?PENDING <BRANCH> T, >MARK SWAP >RESOLVE ;
: THEN ( a -- ) ?PENDING >RESOLVE ;
: BEGIN ( -- a ) THERE ;
: UNTIL ( a -- ) ?PENDING <?BRANCH> T, T, ;
: AGAIN ( a -- ) ?PENDING <BRANCH> T, T, ;
: WHILE ( a1 -- a2 a1 ) <?BRANCH> T, >MARK SWAP ;
: REPEAT ( a2 a1 -- ) ?PENDING <BRANCH> T, T,  ?PENDING >RESOLVE ;
( The count's test comes first: the cell after (FOR is its target.    )
: FOR ( -- a ) <(FOR)> T, >MARK ;
: NEXT ( a -- ) ?PENDING DUP >RESOLVE <(NEXT)> T, 2 + T, ;
: OF ( -- a ) <OVER> T, <=> T, <?BRANCH> T, >MARK <DROP> T, ;
( k pending branches closed; k comes from between [ and ].            )
: THENS ( a1 ... ak k -- ) ?PENDING FOR ?PENDING >RESOLVE NEXT ;
: ." ( -- ) <(.")> T,  34 WORD T-STRING, ;
: ABORT" ( -- ) <(ABORT")> T,  34 WORD T-STRING, ;
: " ( -- ) <(")> T,  34 WORD T-STRING,  0 TC, ;
: ( ( -- ) \ ( ;
( A COMPILER word of the image, compiled instead of run.              )
: \ ( -- ) NAME-PARSED T-COMPILER T-FIND ABORT" is no COMPILER word of the image" T, ;
: ['] ( -- ) NAME-PARSED COMPILED ABORT" is no FORTH word of the image"  <LIT> T, T, ;
: IS ( -- ) NAME-PARSED DEFERRED-WORD  <LIT> T, 1+ T,  <!> T, ;
: DOES> ( -- ) <(DOES>)> T,  <DODOES> T-CALL ;
: RECURSIVE ( -- ) REVEAL ;
: LITERAL ( x -- ) DEPTH T-COLON-DEPTH @ > NOT ABORT" finds no number" T-LITERAL ;
FORTH

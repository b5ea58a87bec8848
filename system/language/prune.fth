( Dropping the head space: every header whose link field lies there   )
( leaves both chains, and the space is empty again. The code stays,   )
( so what was compiled with those names keeps working.                )

HEADLESS : SKIP-HEADS ( v -- v' ) BEGIN DUP HEAD-SPACE? WHILE @ REPEAT ;
HEADLESS : UNLINK ( p -- ) BEGIN DUP @ SKIP-HEADS DUP WHILE SWAP N! REPEAT 2DROP ;
: PRUNE ( -- ) H' @ EDGE @ = IF EXIT THEN 4 HASH UNLINK 2 HASH UNLINK EDGE @ H' ! ;

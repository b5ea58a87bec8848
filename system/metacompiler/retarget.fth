( The assembler just loaded lays into the target while a run lasts.   )
( It is at rest, as after ASM-RESET, when no operand waits for its    )
( instruction word. Its words then leave FORTH, where the system's    )
( own assembler is found again, for a vocabulary that only the        )
( metacompiler searches.                                              )

: (ASM-AT-REST? ( -- f ) FLAGS @ D-BIT =  DISP @ 0= AND ;
' (ASM-AT-REST? IS ASM-AT-REST?
' ASM-RESET IS ASM-RESTART
TARGET-ASSEMBLER TAKE-FROM-FORTH
ALOUD

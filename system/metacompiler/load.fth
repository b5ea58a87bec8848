( The metacompiler: the system builds its own kernel from the         )
( kernel's source, as the build's first stage does. INCLUDE this file )
( and then METACOMPILE KERNEL.LST in a folder that holds the kernel's )
( list and the DOS copies of its files, the assembler's and these.    )

( Its own helpers get their headers in the head space, where PRUNE    )
( may take them back, so that it leaves the dictionary room. The      )
( words its vocabularies hold keep theirs, and so does METACOMPILE.   )
HEADERS OFF
INCLUDE METACOMP\TARGET.FTH
INCLUDE METACOMP\SHADOWS.FTH
INCLUDE ASSEMBLE\OPERANDS.FTH
INCLUDE ASSEMBLE\FAMILIES.FTH
INCLUDE ASSEMBLE\JUMPS.FTH
INCLUDE ASSEMBLE\CODE.FTH
INCLUDE METACOMP\RETARGET.FTH
HEADERS OFF
INCLUDE METACOMP\NAMES.FTH
INCLUDE METACOMP\DEFINING.FTH
HEADERS ON
INCLUDE METACOMP\INTERP.FTH
INCLUDE METACOMP\COMPILE.FTH
HEADERS OFF
INCLUDE METACOMP\DRIVER.FTH
HEADERS ON

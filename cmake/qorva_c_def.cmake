# Writes qorva_c.def, shipped beside qorva_c.dll: the linker's list of the
# DLL's exports (-DIN) under a LIBRARY line naming the DLL (-DOUT is the
# file written), so that an import library made from it with MSVC's
# lib /def:qorva_c.def refers to qorva_c.dll whatever the library is called.
file(READ ${IN} exports)
file(WRITE ${OUT} "LIBRARY qorva_c.dll\n${exports}")

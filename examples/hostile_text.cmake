# For both hosts' tests of their messages: `hostile`, an argument with
# controls, DEL, a C1 control, '\' and '"' (and, on Linux, whose arguments
# are bytes, ill-formed UTF-8) beside a character that stays as it is, and
# `escaped_hostile`, a regex for how a message shows it, escaped as a line of
# a pairs file is. A "[" would hold a list of arguments together: ESC ( 0,
# which turns a terminal's letters into line drawing, stands for the escape
# sequences.
string(ASCII 27 esc)
string(ASCII 7 bel)
string(ASCII 127 del)
string(ASCII 194 155 c1) # U+009B
set(hostile "${esc}(0red${bel} ${del} ${c1} é \\ \"")
set(escaped_hostile [=[\\x1b\(0red\\x07 \\x7f \\xc2\\x9b é \\\\ \\"]=])
if(NOT WIN32)
  # A byte no UTF-8 has, an overlong "/", a surrogate, a code point past
  # U+10FFFF, a lead byte before a non-continuation byte and a sequence cut
  # short by the end.
  string(ASCII 255 32 224 128 175 32 237 160 128 32 244 144 128 128 32 195 40 32 226 130 ill_formed)
  string(APPEND hostile " ${ill_formed}")
  string(APPEND escaped_hostile [=[ \\xff \\xe0\\x80\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xc3\( \\xe2\\x82]=])
endif()

// Text from outside shown safely: labels and header lines of an input, as
// the table and the messages of tavrek-rate show them.
#ifndef TAVREK_RATE_RATE_TEXT_H
#define TAVREK_RATE_RATE_TEXT_H

#include <string>
#include <string_view>

// `s` with every byte that a terminal would act on or that cannot be seen
// written as an escape: control bytes and bytes that are not UTF-8 as \xNN,
// C1 controls and invisible or blank-looking characters (a byte-order mark,
// zero-width and non-breaking spaces, direction marks) as \uNNNN, and the
// backslash as \\. Other UTF-8 text is kept. The result is cut to at most
// `max_cells` characters, the last three of them "..." when it was cut
// (never in the middle of an escape); 0 cuts nothing.
std::string escaped_text(std::string_view s, size_t max_cells = 0);

// The number of characters (UTF-8 code points) of an escaped text, as the
// table pads it.
size_t text_cells(std::string_view escaped);

#endif

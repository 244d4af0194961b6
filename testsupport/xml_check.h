// A well-formedness check of an XML document, for the map d88info draws:
// enough of XML 1.0 to catch what a printer can get wrong (tags that do not
// balance, attributes unquoted or repeated, a raw '<' or '&' in text, an
// unknown entity, a control byte), and nothing the map does not use: no
// DTD, no comments, no CDATA. Needs no library, so a fuzz target can use it.
#ifndef D88CUT_TESTSUPPORT_XML_CHECK_H
#define D88CUT_TESTSUPPORT_XML_CHECK_H

#include <string>

// Empty when document is one well-formed element, after an optional XML
// declaration, with only whitespace around it; otherwise what is wrong and
// at which byte.
std::string xmlProblem(const std::string& document);

#endif

// The check as one pass over the document with a stack of open tags.
#include "testsupport/xml_check.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Only ASCII letters, '_' and ':' are accepted, so a name starting with any byte of 0x80 or above
// is refused.
bool isNameStart(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch == ':';
}

bool isNameChar(char ch)
{
    return isNameStart(ch) || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.';
}

bool isSpace(char ch)
{
    // Only these four characters are treated as XML whitespace.
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// The position at moves forward through doc, and open is the stack of element names not yet
// closed. Once problem is set, every loop stops.
class Checker {
public:
    // Only a reference to the text is held, so the text must outlive the Checker.
    explicit Checker(const std::string& text) : doc(text) {}

    // A declaration is skipped only at byte 0, and what lies inside it is not checked. After it,
    // the document must be exactly one root element, with only whitespace outside it.
    std::string run()
    {
        if (doc.compare(0, 5, "<?xml") == 0) {
            const size_t end = doc.find("?>");
            if (end == std::string::npos) {
                return fail("an XML declaration that does not end");
            }
            at = end + 2;
        }
        bool rootSeen = false;
        while (at < doc.size() && problem.empty()) {
            if (doc[at] == '<') {
                // The root has already closed by this point, so any further '<' starts a second
                // top-level element.
                if (open.empty() && rootSeen) {
                    return fail("a second element after the root");
                }
                tag();
                rootSeen = true;
            } else if (open.empty()) {
                if (!isSpace(doc[at])) {
                    return fail("text outside the root element");
                }
                ++at;
            } else {
                character(false);
            }
        }
        if (!problem.empty()) {
            return problem;
        }
        if (!rootSeen) {
            return fail("no root element");
        }
        if (!open.empty()) {
            return fail("<" + open.back() + "> is never closed");
        }
        return "";
    }

private:
    // Keeps the first failure only, noting the byte offset where it was found.
    std::string fail(const std::string& why)
    {
        if (problem.empty()) {
            problem = why + " at byte " + std::to_string(at);
        }
        return problem;
    }

    // On failure, returns an empty name and sets problem, which each caller checks before going
    // on.
    std::string name()
    {
        const size_t start = at;
        if (at >= doc.size() || !isNameStart(doc[at])) {
            fail("a name expected");
            return "";
        }
        while (at < doc.size() && isNameChar(doc[at])) {
            ++at;
        }
        return doc.substr(start, at - start);
    }

    void skipSpace()
    {
        while (at < doc.size() && isSpace(doc[at])) {
            ++at;
        }
    }

    // One character of text or of an attribute value, an entity whole.
    void character(bool inAttribute)
    {
        const auto byte = static_cast<unsigned char>(doc[at]);
        // Control bytes other than tab, LF and CR are refused. Bytes of 0x80 and above pass
        // unchecked.
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            fail("a control byte");
            return;
        }
        if (doc[at] == '<') {
            fail(inAttribute ? "a '<' in an attribute value" : "a '<' that starts no tag");
            return;
        }
        if (doc[at] != '&') {
            ++at;
            return;
        }
        // The ';' must come within 12 bytes of the '&'. For example, "&amp;" has its ';' 4 bytes
        // on.
        const size_t end = doc.find(';', at);
        if (end == std::string::npos || end - at > 12) {
            fail("a '&' that starts no entity");
            return;
        }
        const std::string entity = doc.substr(at + 1, end - at - 1);
        static const char* const kNamed[] = {"lt", "gt", "amp", "quot", "apos"};
        bool known = false;
        for (const char* named : kNamed) {
            known = known || entity == named;
        }
        // A numeric reference uses decimal digits, or hex after a lowercase 'x', and its value
        // must be above 0. So "&#x41;" passes, while "&#0;" and "&#X41;" fail.
        if (!known && entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string digits = entity.substr(hex ? 2 : 1);
            const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
            known = !digits.empty() && digits.find_first_not_of(allowed) == std::string::npos &&
                    std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10) > 0;
        }
        if (!known) {
            fail("the unknown entity &" + entity + ";");
            return;
        }
        at = end + 1;
    }

    // A closing tag must name the element on top of the stack. A start tag takes unique, quoted
    // attributes; '>' pushes its name, and '/>' pushes nothing.
    void tag()
    {
        ++at;  // '<'
        if (at < doc.size() && doc[at] == '/') {
            ++at;
            const std::string closing = name();
            skipSpace();
            if (!problem.empty()) {
                return;
            }
            if (at >= doc.size() || doc[at] != '>') {
                fail("a closing tag that does not end with '>'");
            } else if (open.empty() || open.back() != closing) {
                fail("</" + closing + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">"));
            } else {
                open.pop_back();
                ++at;
            }
            return;
        }
        const std::string element = name();
        std::set<std::string> attributes;
        while (problem.empty()) {
            // Records where this step began, so an attribute that follows a name or value with no
            // whitespace between is caught. For example, in <a x="1"y="2">, at is still at y after
            // skipSpace.
            const size_t before = at;
            skipSpace();
            if (at >= doc.size()) {
                fail("a tag that does not end");
                return;
            }
            if (doc[at] == '>') {
                ++at;
                open.push_back(element);
                return;
            }
            if (doc.compare(at, 2, "/>") == 0) {
                at += 2;
                return;
            }
            if (at == before) {
                fail("no space before an attribute");
                return;
            }
            const std::string attribute = name();
            if (!problem.empty()) {
                return;
            }
            if (!attributes.insert(attribute).second) {
                fail("the attribute " + attribute + " twice");
                return;
            }
            skipSpace();
            if (at >= doc.size() || doc[at] != '=') {
                fail("an attribute without '='");
                return;
            }
            ++at;
            skipSpace();
            if (at >= doc.size() || (doc[at] != '"' && doc[at] != '\'')) {
                fail("an attribute value without quotes");
                return;
            }
            // The value is read until the same quote comes back, so the other quote character may
            // appear inside it.
            const char quote = doc[at++];
            while (problem.empty() && at < doc.size() && doc[at] != quote) {
                character(true);
            }
            if (at >= doc.size()) {
                fail("an attribute value that does not end");
                return;
            }
            ++at;
        }
    }

    const std::string& doc;
    size_t at = 0;
    std::vector<std::string> open;
    std::string problem;
};

}  // namespace

// Returns an empty string for a document that passes, or else the first problem found, with its
// byte offset.
std::string xmlProblem(const std::string& document)
{
    return Checker(document).run();
}

// Record texts placed in a report page: as HTML text they cannot open an element, and as
// script data they cannot end the script element, while JSON.parse (here: boost::json)
// reads back exactly the same value.
#include "host/report/html_text.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek::host {
namespace {

struct EscapeCase {
    const char* text;
    const char* html;
};

TEST(HtmlText, EscapesEveryMarkupCharacter) {
    const EscapeCase cases[] = {
        {"plain.cnf", "plain.cnf"},
        {"<img src=x onerror=alert(1)>.cnf", "&lt;img src=x onerror=alert(1)&gt;.cnf"},
        {"a&b", "a&amp;b"},
        {"say \"hi\" it's", "say &quot;hi&quot; it&#39;s"},
        {"&lt;", "&amp;lt;"}, // an existing reference is text too
        {"</script>", "&lt;/script&gt;"},
        {"", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(html_escape(c.text), c.html) << c.text;
    }
}

TEST(HtmlText, ScriptJsonCannotEndTheElementAndReadsBackTheSame) {
    const char* texts[] = {
        "</script><script>alert(1)</script>",
        "<!-- a comment opener",
        "a & b > c",
        "line\xe2\x80\xa8separator\xe2\x80\xa9paragraph",
        "\"quoted\" \\ backslash",
        "caf\xc3\xa9",
    };
    for (const char* t : texts) {
        const boost::json::value v = boost::json::object{{"error", t}, {"list", {t, 1, nullptr}}};
        const std::string out = script_json(v);
        EXPECT_EQ(out.find('<'), std::string::npos) << out;
        EXPECT_EQ(out.find('>'), std::string::npos) << out;
        EXPECT_EQ(out.find('&'), std::string::npos) << out;
        EXPECT_EQ(out.find("\xe2\x80\xa8"), std::string::npos) << out;
        EXPECT_EQ(out.find("\xe2\x80\xa9"), std::string::npos) << out;
        EXPECT_EQ(boost::json::parse(out), v) << out;
    }
}

// The page writes its data value by value, each appended to the page with one reused
// buffer: a text longer than one serializer read, with a separator across where reads
// split it, still comes out escaped, after what the page held, and reads back the same.
TEST(HtmlText, AppendedScriptJsonKeepsThePageAndEscapesLongTexts) {
    std::string page = "<script>";
    std::string scratch = "left over from an earlier value";
    std::vector<boost::json::value> values;
    for (const std::size_t at : {std::size_t{4093}, std::size_t{4094}, std::size_t{4095}}) {
        std::string text(9000, 'x');
        text.replace(at, 3, "\xe2\x80\xa8");
        text[8000] = '<';
        values.emplace_back(text);
    }
    values.emplace_back(nullptr);
    values.emplace_back(0.000051);
    for (const boost::json::value& v : values) {
        const std::size_t before = page.size();
        append_script_json(page, v, scratch);
        const std::string added = page.substr(before);
        EXPECT_EQ(added, script_json(v));
        EXPECT_EQ(added.find('<'), std::string::npos);
        EXPECT_EQ(added.find("\xe2\x80\xa8"), std::string::npos);
        EXPECT_EQ(boost::json::parse(added), v);
    }
    EXPECT_EQ(page.rfind("<script>", 0), 0u);
}

} // namespace
} // namespace vek::host

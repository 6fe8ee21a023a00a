/*
 * Runs outside programs on exported files through `commandOutput` and picks the wanted parts out
 * of their printed text. A command that fails counts as empty output, so the readers return empty
 * results instead of throwing, except `jpegQuality`, which returns "?". The programs must be on
 * the PATH.
 */
#include "tests/support/ExportReaders.h"

#include "tests/support/Commands.h"

#include <fstream>
#include <sstream>

namespace test {

namespace {

    // Keeps a path with spaces as one shell argument; the path must hold no single quote itself.
    std::string quoted(const std::filesystem::path& path)
    {
        return "'" + path.string() + "'";
    }

    std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    // Prints the subject, "A name|type" per attachment (whose bytes go into the parts folder) and
    // "B " before the plain-text body's lines.
    constexpr const char* kReadScript
        = "import email,sys,os\n"
          "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
          "print(m['Subject'])\n"
          "for p in m.walk():\n"
          "  n=p.get_filename()\n"
          "  if n:\n"
          "    open(os.path.join(sys.argv[2],n),'wb').write(p.get_payload(decode=True))\n"
          "    print('A'+n+'|'+p.get_content_type())\n"
          "  elif p.get_content_type()=='text/plain':\n"
          "    for l in p.get_payload(decode=True).decode().replace('\\r\\n','\\n').rstrip('\\n').split('\\n'):\n"
          "      print('B'+l)\n";

} // namespace

std::vector<std::string> MailReading::summary() const
{
    std::vector<std::string> lines { subject };
    lines.insert(lines.end(), attachments.begin(), attachments.end());
    return lines;
}

// The script's line prefixes keep the parts apart: a body line "Also" arrives as "BAlso" and
// cannot pass for an attachment.
MailReading readMail(const std::filesystem::path& eml, const std::filesystem::path& parts)
{
    std::filesystem::create_directories(parts);
    const auto script = parts / "read-mail.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(script) << kReadScript;
    const auto output = commandOutput("python3 " + quoted(script) + " " + quoted(eml) + " " + quoted(parts));
    // Leaves only the attachments in `parts`.
    std::filesystem::remove(script);
    MailReading reading;
    const auto lines = linesOf(output.value_or(""));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The subject is known by its position and carries no prefix, so one that begins with "A"
        // or "B" stays whole.
        if (k == 0)
            reading.subject = lines[k];
        else if (lines[k].starts_with("A"))
            reading.attachments.push_back(lines[k].substr(1));
        else if (lines[k].starts_with("B"))
            reading.body += (reading.body.empty() ? "" : "\n") + lines[k].substr(1);
    }
    return reading;
}

std::vector<std::string> pdfPages(const std::filesystem::path& file)
{
    // The page range makes pdfinfo print a size line per page, here for pages 1 to 100.
    const auto output = commandOutput("pdfinfo -f 1 -l 100 " + quoted(file));
    std::vector<std::string> sizes;
    // The "Pages:" count also starts with "Page", but has no "size:".
    for (const auto& line : linesOf(output.value_or("")))
        if (line.starts_with("Page") && line.find("size:") != std::string::npos) {
            // 5 is the length of "size:". From "Page 1 size: 595 x 842 pts (A4)" this leaves "595
            // x 842" once the leading blanks are gone.
            const auto from = line.find("size:") + 5;
            const auto to = line.find(" pts");
            std::string size = line.substr(from, to - from);
            size.erase(0, size.find_first_not_of(' '));
            sizes.push_back(size);
        }
    return sizes;
}

std::string pdfPageText(const std::filesystem::path& file, int page)
{
    const std::string number = std::to_string(page);
    // The final "-" sends the text to standard output. A failed run and a page without text both
    // give "".
    return commandOutput("pdftotext -f " + number + " -l " + number + " " + quoted(file) + " -").value_or("");
}

std::vector<PdfWord> pdfWords(const std::filesystem::path& file, int page)
{
    const std::string number = std::to_string(page);
    const auto output
        = commandOutput("pdftotext -bbox -f " + number + " -l " + number + " " + quoted(file) + " -").value_or("");
    // Lines of the form <word xMin="…" yMin="…" xMax="…" yMax="…">text</word>.
    const auto attribute = [](const std::string& line, const std::string& name) {
        const auto from = line.find(name + "=\"");
        // The 2 skips `="`, and stod stops at the closing quote: `yMin="72.5"` gives 72.5. A
        // missing attribute counts as 0.
        return from == std::string::npos ? 0.0 : std::stod(line.substr(from + name.size() + 2));
    };
    std::vector<PdfWord> words;
    for (const auto& line : linesOf(output)) {
        const auto open = line.find("<word ");
        // Searching from `open` finds the end of the word's own tag. The text after it is kept as
        // printed, with no escapes decoded.
        const auto textStart = line.find('>', open);
        const auto close = line.find("</word>");
        if (open == std::string::npos || textStart == std::string::npos || close == std::string::npos)
            continue;
        words.push_back(
            { line.substr(textStart + 1, close - textStart - 1), attribute(line, "yMin"), attribute(line, "yMax") });
    }
    return words;
}

std::string jpegQuality(const std::filesystem::path& file)
{
    return commandOutput("identify -format %Q " + quoted(file)).value_or("?");
}

} // namespace test

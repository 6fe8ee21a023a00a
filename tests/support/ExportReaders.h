#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Readings of exported files by real outside peers: Python's email module for sent messages,
// poppler's pdfinfo and pdftotext for PDFs, ImageMagick's identify for JPEGs.
namespace test {

struct MailReading {
    std::string subject;
    std::vector<std::string> attachments; // "name|type", in order
    std::string body; // the plain-text part that is no attachment

    // The subject, then the attachments.
    std::vector<std::string> summary() const;
};

// Reads the ".eml" file and writes each attachment's decoded bytes into `parts` under its name.
MailReading readMail(const std::filesystem::path& eml, const std::filesystem::path& parts);
// pdfinfo's size of every page, "W x H" in points, in order.
std::vector<std::string> pdfPages(const std::filesystem::path& file);
// pdftotext's text of one page (from 1).
std::string pdfPageText(const std::filesystem::path& file, int page);
// Every word pdftotext finds on one page, with its box's height in points.
struct PdfWord {
    std::string text;
    double yMin = 0;
    double yMax = 0;
};
std::vector<PdfWord> pdfWords(const std::filesystem::path& file, int page);
// identify's JPEG quality, "?" when it cannot tell.
std::string jpegQuality(const std::filesystem::path& file);

} // namespace test

// paperlane-cli: converts PDF files one after another through the conversion
// driver with the exporter of the chosen format, without a window.
//
// Exit status: 0 when every file converted, 1 when any failed, 2 on a usage
// error.

#include "cli/QVCliFormats.h"
#include "cli/QVCliSettings.h"
#include "convert/QVPDFExporter.h"
#include "convert/QVPDFOptions.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/QVPDFRepair.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/QVImagePDFExporter.h"
#include "image/QVOCRTesseract.h"
#include "excel/QVExcelPDFExporter.h"
#include "layout/QVDocxPDFExporter.h"
#include "pptx/QVPPTXPDFExporter.h"
#include "settings/CXmlDocument.h"
#include "settings/QVOptionTables.h"
#include "settings/QVSettingsFile.h"
#include "settings/QVSettingsOptions.h"

#include <ErrorCodes.h>

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kProgram = "paperlane-cli";
constexpr int kProgressBarWidth = 30;

struct Arguments {
    std::string format = "docx";
    std::string outputDir = ".";
    std::string pages = "All Pages";
    int32_t threads = -1;
    bool ocr = false;
    std::string language;
    std::string password;
    bool hasPassword = false;
    std::vector<std::string> settings;
    // Empty: the user's Settings.xml.
    std::string settingsFile;
    std::vector<std::string> files;
};

// The keys of the settings file, as --set takes them, for --help.
std::string settingsFileKeys()
{
    std::string keys;
    size_t lineLength = 0;
    for (const QVSettingsKey& key : qv_settingsKeys()) {
        const std::string name = key.element ? std::string(key.element) + "/" + key.name : key.name;
        if (lineLength > 0 && lineLength + name.size() + 1 > 72) {
            keys += "\n";
            lineLength = 0;
        }
        keys += lineLength == 0 ? "    " : " ";
        keys += name;
        lineLength += name.size() + 1;
    }
    return keys;
}

void printUsage(FILE* out)
{
    std::fprintf(out,
                 "Usage: %s [options] FILE.pdf...\n"
                 "Converts each PDF file in turn.\n"
                 "\n"
                 "Options:\n"
                 "  -f, --format FORMAT     output format (default docx):\n",
                 kProgram);
    for (const QVCliFormat* format = qv_cliFormats(); format->name; ++format) {
        if (!format->unlisted)
            std::fprintf(out, "                            %-5s %s%s\n", format->name, format->description,
                         qv_cliFormatIsAvailable(*format) ? "" : " (not available yet)");
    }
    std::fprintf(out,
                 "  -o, --output-dir DIR    folder for the outputs (default: the current folder)\n"
                 "  -p, --pages RANGE       pages to convert, e.g. 1,5,3-12 (default \"All Pages\")\n"
                 "  -t, --threads N         page workers per file, 1 to 16 (default: the\n"
                 "                          preferences of the settings file, else 4)\n"
                 "      --ocr               recognise the pages by OCR instead of reading their text\n"
                 "      --lang CODES        OCR languages, several joined with \"+\" (default eng)\n"
                 "      --password TEXT     password of encrypted files\n"
                 "      --settings FILE     read the defaults from FILE instead of the user's\n"
                 "                          %s\n"
                 "      --set KEY=VALUE     set one option; may be repeated. Keys of the settings\n"
                 "                          file (values as written there: 1 or 0, or an index):\n"
                 "%s\n"
                 "                          and fields of the option records:\n"
                 "%s\n"
                 "  -h, --help              show this help and exit\n"
                 "\n"
                 "Progress goes to stderr; one line per converted file (input and output path)\n"
                 "to stdout. Exit status: 0 when every file converted, 1 when any failed,\n"
                 "2 on a usage error.\n",
                 qv_settingsFilePath().toStdString().c_str(), settingsFileKeys().c_str(),
                 qv_cliSettingKeys().c_str());
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 message.c_str(), kProgram);
    return kExitUsage;
}

// -1: parsed, go on; otherwise the exit status.
int parseArguments(int argc, char** argv, Arguments* args)
{
    enum { kOcr = 1000, kLang, kPassword, kSet, kSettings };
    static const option longOptions[] = {
        {"format", required_argument, nullptr, 'f'},
        {"output-dir", required_argument, nullptr, 'o'},
        {"pages", required_argument, nullptr, 'p'},
        {"threads", required_argument, nullptr, 't'},
        {"ocr", no_argument, nullptr, kOcr},
        {"lang", required_argument, nullptr, kLang},
        {"password", required_argument, nullptr, kPassword},
        {"set", required_argument, nullptr, kSet},
        {"settings", required_argument, nullptr, kSettings},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":f:o:p:t:h", longOptions, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'f':
            args->format = optarg;
            break;
        case 'o':
            args->outputDir = optarg;
            break;
        case 'p':
            args->pages = optarg;
            break;
        case 't': {
            const char* end = optarg + std::strlen(optarg);
            int32_t value = 0;
            const auto result = std::from_chars(optarg, end, value);
            if (result.ec != std::errc() || result.ptr != end || value < 1 || value > 16)
                return usageError(std::string("--threads needs a number from 1 to 16, got '")
                                  + optarg + "'");
            args->threads = value;
            break;
        }
        case kOcr:
            args->ocr = true;
            break;
        case kLang:
            args->language = optarg;
            break;
        case kPassword:
            args->password = optarg;
            args->hasPassword = true;
            break;
        case kSet:
            args->settings.push_back(optarg);
            break;
        case kSettings:
            args->settingsFile = optarg;
            if (args->settingsFile.empty())
                return usageError("--settings needs a file name");
            break;
        case 'h':
            printUsage(stdout);
            return kExitSuccess;
        case ':':
            return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    for (int i = optind; i < argc; ++i)
        args->files.push_back(argv[i]);
    if (args->files.empty())
        return usageError("no input file given");
    const QVCliFormat* format = qv_cliFindFormat(args->format);
    if (!format)
        return usageError("unknown format '" + args->format + "'");
    if (!qv_cliFormatIsAvailable(*format))
        return usageError("format '" + args->format + "' is not available yet in this build");
    if (!qv_pageRangeHasValidForm(QString::fromStdString(args->pages)))
        return usageError("'" + args->pages + "' is not a page range (e.g. 1,5,3-12)");
    if (args->language.find_first_of("/\\") != std::string::npos || args->language.size() > 127)
        return usageError("'" + args->language + "' is not a list of language codes");
    return -1;
}

// Waits for each conversion and reports its progress.
class Runner : public QVPaperlaneMultiThreadDelegate {
public:
    void converterDidStart(QVPaperlaneMultiThread*, bool, const char*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = false;
        m_pagesDone = 0;
    }

    void converterDidFinish(QVPaperlaneMultiThread*, bool success, const char* message,
                            int32_t pagesConverted, int32_t pagesFailed) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_success = success;
        m_message = message ? message : "";
        m_pagesConverted = pagesConverted;
        m_pagesFailed = pagesFailed;
        m_finished = true;
        m_done.notify_all();
    }

    void converterDidProgress(QVPaperlaneMultiThread*, int32_t, int32_t total, bool,
                              const char*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pagesDone;
        if (m_interactive) {
            const int filled = total > 0 ? kProgressBarWidth * m_pagesDone / total : 0;
            std::fprintf(stderr, "\r%s [%.*s%*s] %d/%d", m_name.c_str(), filled,
                         "##############################", kProgressBarWidth - filled, "",
                         m_pagesDone, total);
        } else {
            std::fprintf(stderr, "%s: page %d of %d\n", m_name.c_str(), m_pagesDone, total);
        }
        std::fflush(stderr);
    }

    void converterWillSave(QVPaperlaneMultiThread*) override {}

    void prepare(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name;
        m_interactive = isatty(STDERR_FILENO) != 0;
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished; });
        if (m_interactive && m_pagesDone > 0)
            std::fputc('\n', stderr);
    }

    bool success() const { return m_success; }
    const std::string& message() const { return m_message; }
    int32_t pagesFailed() const { return m_pagesFailed; }
    int32_t pagesConverted() const { return m_pagesConverted; }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = true;
    bool m_success = false;
    std::string m_message;
    int32_t m_pagesConverted = 0;
    int32_t m_pagesFailed = 0;
    int32_t m_pagesDone = 0;
    std::string m_name;
    bool m_interactive = false;
};

std::string fileBaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name.empty() ? std::string("output") : name;
}

// A path in the output folder that does not exist yet. A web site is a
// folder named like an HTML file, or a zip archive when it is packed.
QVString* outputPathFor(const std::string& input, const std::string& outputDir,
                        const QVCliFormat& format, const QVPDFOptions* options)
{
    std::string path = outputDir;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += fileBaseName(input);
    const bool packedSite = std::strcmp(format.name, "html") == 0 && options && options->wordOptions &&
                            options->wordOptions->htmlPackage != 0;
    if (packedSite)
        path += ".zip";
    else if (format.extension)
        path += std::string(".") + format.extension;
    QVString* candidate = QVString::stringWithCString(path.c_str());
    return candidate->uniquePath();
}

void reportFailure(const std::string& input, const std::string& message)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, input.c_str(), message.c_str());
}

// Converts one file; true when it converted.
bool convertFile(const std::string& input, const Arguments& args, const QVCliFormat& format,
                 QVPDFOptions* options, QVPaperlaneMultiThread* driver, Runner* runner)
{
    QVAutoreleaseScope pool;
    QVString* path = QVString::stringWithCString(input.c_str());
    QVString* password = args.hasPassword ? QVString::stringWithCString(args.password.c_str()) : nullptr;

    bool isFolder = false;
    if (!qv_fileExists(path, &isFolder) || isFolder) {
        reportFailure(input, kQVMessageFileMissing);
        return false;
    }
    // The page count decides what the page range means.
    // A file the parser cannot open is read from a repaired copy, as the
    // driver will read it.
    std::unique_ptr<QVOpenedPDF> opened(new QVOpenedPDF(path, driver->cmapFile, password));
    XPDFDocument* document = opened->document();
    if (!document->isOk()) {
        const bool locked = document->errorCode() == errEncrypted;
        reportFailure(input, std::string(kQVMessageCannotOpen)
                                 + (locked ? " It is encrypted: give the right --password." : ""));
        return false;
    }
    const int32_t pageCount = document->getNumPages();
    opened.reset();
    std::vector<int32_t> pages;
    if (qv_parsePageRange(QString::fromStdString(args.pages), &pages, pageCount) != kQVPageRangeValid) {
        reportFailure(input, "the page range '" + args.pages + "' does not fit its "
                                 + std::to_string(pageCount) + " pages");
        return false;
    }

    if (!qv_makeSureDirectoryExistsW(args.outputDir.c_str())) {
        reportFailure(input, "the output folder " + args.outputDir + " cannot be created");
        return false;
    }
    QVString* outputPath = outputPathFor(input, args.outputDir, format, options);
    QVArray* pageNumbers = new QVArray();
    for (int32_t page : pages)
        pageNumbers->addObject(page);

    std::unique_ptr<QVPDFExporter> exporter(qv_cliNewExporter(format, options));
    // Page images: the renderer opens the file itself and needs its password.
    if (auto* images = dynamic_cast<QVImagePDFExporter*>(exporter.get()))
        images->setDocumentPassword(args.hasPassword ? args.password.c_str() : nullptr);
    if (auto* word = dynamic_cast<QVDocxPDFExporter*>(exporter.get()))
        word->setDocumentPassword(args.hasPassword ? args.password.c_str() : nullptr);
    if (auto* excel = dynamic_cast<QVExcelPDFExporter*>(exporter.get()))
        excel->setDocumentPassword(args.hasPassword ? args.password.c_str() : nullptr);
    if (auto* slides = dynamic_cast<QVPPTXPDFExporter*>(exporter.get()))
        slides->setDocumentPassword(args.hasPassword ? args.password.c_str() : nullptr);
    runner->prepare(input);
    driver->startConversion(exporter.get(), path, password, pageNumbers,
                            QVString::stringWithCString(format.exporterFormat), outputPath, options);
    runner->wait();
    pageNumbers->release();

    if (!runner->success()) {
        reportFailure(input, runner->message());
        return false;
    }
    std::fprintf(stdout, "%s -> %s\n", input.c_str(), outputPath->bytes);
    std::fflush(stdout);
    return true;
}

// Reads the settings file: the user's, or the one --settings names. -1 when
// the values are read (or the user has no file yet); otherwise the exit
// status.
int loadSettings(const Arguments& args, QVSettingsValues* values)
{
    const bool named = !args.settingsFile.empty();
    const QString path = named ? QString::fromStdString(args.settingsFile) : qv_settingsFilePath();
    QString problem;
    switch (qv_loadAllSettings(path, values, &problem)) {
    case QVSettingsLoadResult::Loaded:
        return -1;
    case QVSettingsLoadResult::Missing:
        if (named)
            return usageError("the settings file " + args.settingsFile + " does not exist");
        return -1;
    case QVSettingsLoadResult::Unreadable:
        break;
    }
    std::fprintf(stderr, "%s: %s: the settings file cannot be read; fix or delete it (%s)\n", kProgram,
                 path.toStdString().c_str(), problem.toStdString().c_str());
    return kExitFailure;
}

// --set with a key of the settings file: 1 when applied, 0 when the key is not
// one of the file's, -1 with the reason in *error for a value that is not a
// number.
int applyFileSetting(const std::string& assignment, QVSettingsValues* values, std::string* error)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return 0;
    const QVSettingsKey* key = qv_findSettingsKey(QString::fromStdString(assignment.substr(0, equals)));
    if (!key)
        return 0;
    const std::string text = assignment.substr(equals + 1);
    int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        *error = "--set " + assignment.substr(0, equals) + ": '" + text + "' is not "
                 + (key->isFlag ? "a flag (0 or 1)" : "an index");
        return -1;
    }
    values->*key->member = value;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    const int parsed = parseArguments(argc, argv, &args);
    if (parsed >= 0)
        return parsed;

    // Process-wide OCR settings go in before any page worker exists.
    qv_ocrProcessSetup();

    QVAutoreleaseScope pool;
    const QVCliFormat& format = *qv_cliFindFormat(args.format);
    // Defaults as the desktop program's conversion bar takes them: the
    // settings file, then the options given here.
    QVSettingsValues values;
    const int loaded = loadSettings(args, &values);
    if (loaded >= 0)
        return loaded;
    std::vector<std::string> recordSettings;
    for (const std::string& setting : args.settings) {
        std::string error;
        const int applied = applyFileSetting(setting, &values, &error);
        if (applied < 0)
            return usageError(error);
        if (applied == 0)
            recordSettings.push_back(setting);
    }
    QVPDFOptions options;
    // The test format checks the Word road's options.
    const bool isTest = std::strcmp(format.name, "test") == 0;
    qv_applySettingsToOptions(values, QString::fromLatin1(isTest ? "docx" : format.exporterFormat), &options);
    if (args.ocr) {
        options.enableOCR = 1;
        delete options.ocrOptions;
        options.ocrOptions = qv_makeOCROptions(
            values, qv_profileString(QStringLiteral("OCRLanguagePrimary"), QStringLiteral("eng")));
    }
    for (const std::string& setting : recordSettings) {
        std::string error;
        if (!qv_cliApplySetting(setting, &options, &error))
            return usageError(error);
    }
    if (args.threads > 0)
        options.threadMax = args.threads;
    if (!args.language.empty())
        std::snprintf(options.ocrOptions->language, sizeof(options.ocrOptions->language), "%s",
                      args.language.c_str());

    if (format.imageFormat >= 0)
        options.imageOptions->imageFormat = format.imageFormat;
    Runner runner;
    QVPaperlaneMultiThread driver(&runner);
    if (!driver.isConfigured()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, driver.configurationError());
        return kExitFailure;
    }
    bool allConverted = true;
    for (const std::string& input : args.files)
        allConverted = convertFile(input, args, format, &options, &driver, &runner) && allConverted;
    return allConverted ? kExitSuccess : kExitFailure;
}

// paperlane-cli: converts PDF files one after another through the conversion
// driver with the exporter of the chosen format, without a window.
//
// Exit status: 0 when every file converted, 1 when any failed, 2 on a usage
// error, 130 or 143 when stopped by SIGINT or SIGTERM.

#include "cli/QVCliFormats.h"
#include "cli/QVCliInterrupt.h"
#include "cli/QVCliSettings.h"
#include "convert/QVPDFExporter.h"
#include "convert/QVPDFOptions.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/QVPDFRepair.h"
#include "convert/XPDFDocument.h"
#include "export/QVExporterFactory.h"
#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/QVOCRTesseract.h"
#include "platform/QVMessageSink.h"
#include "settings/CXmlDocument.h"
#include "settings/QVOptionTables.h"
#include "settings/QVSettingsFile.h"
#include "settings/QVSettingsOptions.h"

#include <ErrorCodes.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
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

// Text as a terminal may show it: control characters (line ends, the escape
// that starts a terminal's command sequences, C1 controls) and bytes that are
// not UTF-8 are written as C escapes ("\n", "\x1b"), so a file name cannot
// break a line of the report or command the terminal.
std::string printable(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    const auto escape = [&result](unsigned char byte) {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        result += code;
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\t') {
            result += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
        } else if (c < 0x80) {
            result += static_cast<char>(c);
            ++i;
        } else {
            // A whole UTF-8 character, unless it is a C1 control.
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool whole = length > 0 && i + length <= text.size();
            for (size_t k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            const bool c1 = whole && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
            if (!whole || c1) {
                escape(c);
                ++i;
                continue;
            }
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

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
                 "      --password TEXT     password of encrypted files; other users of the\n"
                 "                          machine can read it in the process list\n"
                 "      --password-file FILE  read the password from the first line of FILE\n"
                 "                          ('-': standard input), seen by no one else\n"
                 "      --settings FILE     read the defaults from FILE instead of the user's\n"
                 "                          %s\n"
                 "      --set KEY=VALUE     set one option; may be repeated. Keys of the settings\n"
                 "                          file (values as written there: 1 or 0, or an index):\n"
                 "%s\n"
                 "                          and fields of the option records:\n"
                 "%s\n"
                 "                          A value a key does not take is refused, with the\n"
                 "                          values it takes.\n"
                 "  -h, --help              show this help and exit\n"
                 "\n"
                 "Progress goes to stderr; one line per converted file (input and output path)\n"
                 "to stdout. Exit status: 0 when every file converted, 1 when any failed,\n"
                 "2 on a usage error. Ctrl-C (or SIGTERM) stops the conversions and removes\n"
                 "what they left unfinished, ending with 130 (143); a second one ends at once.\n",
                 qv_settingsFilePath().toStdString().c_str(), settingsFileKeys().c_str(),
                 qv_cliSettingKeys().c_str());
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 printable(message).c_str(), kProgram);
    return kExitUsage;
}

// The command-line argument that held the option getopt just refused. getopt
// skips file names (it moves them to the end) and stays on a group of short
// options until their end, so it is the first argument from `current` on
// that reads as options.
std::string optionArgument(int argc, char** argv, int current)
{
    for (int i = std::max(current, 1); i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return argv[i];
    }
    return current > 1 && current <= argc ? argv[current - 1] : "";
}

// The password in the first line of path ("-": standard input), without its
// line end; read whole before any conversion starts. False with why.
bool readPasswordFile(const std::string& path, std::string* password, std::string* why)
{
    // More than any password; a file this long is not one.
    constexpr size_t kMaxPasswordFileBytes = 64 * 1024;
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    bool failed = false;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = "cannot read the password file " + path + ": " + std::strerror(errno);
            failed = true;
            break;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kMaxPasswordFileBytes) {
            *why = "the password file " + path + " is too long to hold a password";
            failed = true;
            break;
        }
    }
    if (!standardInput)
        close(fd);
    if (failed)
        return false;
    const size_t end = text.find_first_of("\r\n");
    *password = text.substr(0, end);
    return true;
}

// -1: parsed, go on; otherwise the exit status.
int parseArguments(int argc, char** argv, Arguments* args)
{
    enum { kOcr = 1000, kLang, kPassword, kPasswordFile, kSet, kSettings };
    std::string passwordFile;
    static const option longOptions[] = {
        {"format", required_argument, nullptr, 'f'},
        {"output-dir", required_argument, nullptr, 'o'},
        {"pages", required_argument, nullptr, 'p'},
        {"threads", required_argument, nullptr, 't'},
        {"ocr", no_argument, nullptr, kOcr},
        {"lang", required_argument, nullptr, kLang},
        {"password", required_argument, nullptr, kPassword},
        {"password-file", required_argument, nullptr, kPasswordFile},
        {"set", required_argument, nullptr, kSet},
        {"settings", required_argument, nullptr, kSettings},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        // The argument getopt looks at next (it stays on a group of short
        // options until their end).
        const int current = optind;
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
        case kPasswordFile:
            passwordFile = optarg;
            if (passwordFile.empty())
                return usageError("--password-file needs a file name ('-' for standard input)");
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
            return usageError("option '" + optionArgument(argc, argv, current) + "' needs a value");
        default: {
            const std::string argument = optionArgument(argc, argv, current);
            std::string message = "unknown option '" + argument + "'";
            if (optopt != 0 && argument.compare(0, 2, "--") != 0 && argument.size() > 2)
                message += std::string(" (its letter '") + static_cast<char>(optopt) + "')";
            return usageError(message + "; a file whose name begins with '-' goes after '--'");
        }
        }
    }
    if (!passwordFile.empty()) {
        if (args->hasPassword)
            return usageError("give --password or --password-file, not both");
        std::string why;
        if (!readPasswordFile(passwordFile, &args->password, &why))
            return usageError(why);
        args->hasPassword = true;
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

    // concurrent: other files report at the same time, so progress goes
    // line by line even to a terminal.
    void prepare(const std::string& name, bool concurrent)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = printable(name);
        m_interactive = !concurrent && isatty(STDERR_FILENO) != 0;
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

// Takes the output's name in the output folder: "NAME.ext", else "NAME
// (2).ext", ..., made at once as an empty file (or folder, for outputs that
// are folders) so that no other run, of this program or the desktop one,
// writes the same output. A web site is a folder named like an HTML file, or
// a zip archive when it is packed. Null, with why, when no name can be made.
QVString* reserveOutputPath(const std::string& input, const std::string& outputDir, const QVCliFormat& format,
                            const QVPDFOptions* options, std::string* why)
{
    std::string path = outputDir;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += fileBaseName(input);
    const bool isSite = std::strcmp(format.name, "html") == 0;
    const bool packedSite = isSite && !qv_exporterOutputIsFolder(format.exporterFormat, options);
    if (packedSite)
        path += ".zip";
    else if (format.extension)
        path += std::string(".") + format.extension;
    const bool asFolder = !format.extension || qv_exporterOutputIsFolder(format.exporterFormat, options);
    int error = 0;
    QVString* reserved = qv_reserveUniquePath(QVString::stringWithCString(path.c_str()), asFolder, &error);
    if (!reserved)
        *why = "cannot make the output " + path + ": " + std::strerror(error);
    return reserved;
}

void reportFailure(const std::string& input, const std::string& message)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, printable(input).c_str(), printable(message).c_str());
}

// One input file on its way: what is known before its conversion starts, and
// its result.
struct FileJob {
    std::string input;
    QVString* path = nullptr;        // retained
    QVString* password = nullptr;    // retained
    QVString* outputPath = nullptr;  // retained, once chosen
    QVArray* pageNumbers = nullptr;  // retained
    std::unique_ptr<QVPDFExporter> exporter;
    // Kept from the page count to the end of the conversion, so a damaged
    // file is repaired once.
    std::shared_ptr<const QVRepairedCopy> repairedCopy;
    int32_t pageCount = 0;
    // Not started: a signal came first. Nothing is reported for it.
    bool interrupted = false;
    bool success = false;
    std::string failure;

    FileJob() = default;
    FileJob(const FileJob&) = delete;
    FileJob& operator=(const FileJob&) = delete;
    ~FileJob()
    {
        qv_release(path);
        qv_release(password);
        qv_release(outputPath);
        qv_release(pageNumbers);
    }
};

// Opens the file for its page count and makes the output folder; false (with
// the reason reported) when the file cannot be converted.
bool prepareFile(const std::string& input, const Arguments& args, QVString* cmapFile, FileJob* job)
{
    QVAutoreleaseScope pool;
    job->input = input;
    job->path = qv_retain(QVString::stringWithCString(input.c_str()));
    if (args.hasPassword)
        job->password = qv_retain(QVString::stringWithCString(args.password.c_str()));

    bool isFolder = false;
    if (!qv_fileExists(job->path, &isFolder) || isFolder) {
        reportFailure(input, kQVMessageFileMissing);
        return false;
    }
    // The page count decides what the page range means.
    // A file the parser cannot open is read from a repaired copy, as the
    // driver will read it.
    std::unique_ptr<QVOpenedPDF> opened(new QVOpenedPDF(job->path, cmapFile, job->password));
    XPDFDocument* document = opened->document();
    if (!document->isOk()) {
        const bool locked = document->errorCode() == errEncrypted;
        reportFailure(input, locked ? std::string(kQVMessageCannotOpen) + " It is encrypted: give the right --password."
                                    : opened->failureText());
        return false;
    }
    const int32_t pageCount = document->getNumPages();
    job->repairedCopy = opened->repairedCopy();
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
    job->pageNumbers = new QVArray();
    for (int32_t page : pages)
        job->pageNumbers->addObject(page);
    job->pageCount = static_cast<int32_t>(pages.size());
    return true;
}

// Takes the output's name and makes the exporter; on the thread that starts
// the conversions, one file after another. False (the reason in the job) when
// no output name can be made.
bool makeExporter(const Arguments& args, const QVCliFormat& format, QVPDFOptions* options, FileJob* job)
{
    QVAutoreleaseScope pool;
    // A second signal removes it until it is reported.
    job->outputPath = qv_retain(qv_cliHoldNewOutput(
        [&] { return reserveOutputPath(job->input, args.outputDir, format, options, &job->failure); }));
    if (!job->outputPath)
        return false;
    job->exporter.reset(qv_cliNewExporter(format, options, args.hasPassword ? args.password.c_str() : nullptr));
    return true;
}

// Converts the prepared file with the driver and waits for the end.
void runFile(const QVCliFormat& format, QVPDFOptions* options, QVPaperlaneMultiThread* driver, Runner* runner,
             bool concurrent, FileJob* job)
{
    QVAutoreleaseScope pool;
    runner->prepare(job->input, concurrent);
    const bool started = qv_cliStartUnlessInterrupted(driver, [&] {
        driver->startConversion(job->exporter.get(), job->path, job->password, job->pageNumbers,
                                QVString::stringWithCString(format.exporterFormat), job->outputPath, options);
    });
    if (started) {
        runner->wait();
        qv_cliForgetDriver(driver);
    }
    job->exporter.reset();
    job->repairedCopy.reset();
    job->interrupted = !started;
    job->success = started && runner->success();
    job->failure = started ? runner->message() : kQVMessageCanceled;
    // A signal that came while the output was being finished leaves a whole
    // output of a run reported as cancelled: it goes too (the name was made
    // for this run).
    if (started && !job->success && job->failure == kQVMessageCanceled)
        qv_removePath(job->outputPath);
    // The empty file or folder that held the name of an output never written.
    else if (!job->success)
        qv_removeReservedPath(job->outputPath);
    if (!job->success)
        qv_cliForgetOutput(job->outputPath->bytes);
}

// Reports a converted file's result; true when it converted.
bool reportFile(const FileJob& job)
{
    if (job.interrupted)
        return false;
    if (!job.success) {
        reportFailure(job.input, job.failure);
        return false;
    }
    std::fprintf(stdout, "%s -> %s\n", printable(job.input).c_str(), printable(job.outputPath->bytes).c_str());
    std::fflush(stdout);
    qv_cliForgetOutput(job.outputPath->bytes);
    return true;
}

// The files of one call, converted side by side when the page workers allow:
// each file takes as many of the workers as it has pages (at most all of
// them) and starts, in the order given, as soon as that many are free, so
// files of few pages use the cores together and a long file still gets all
// of them. Outputs are the same as one after another: names are taken in the
// order given, and results are reported in that order.
class FileScheduler {
public:
    FileScheduler(const Arguments& args, const QVCliFormat& format, QVPDFOptions* options, int32_t workers)
        : m_args(args), m_format(format), m_options(options), m_workers(workers), m_free(workers)
    {
    }

    // False when a driver cannot be configured (reported).
    bool run(bool* allConverted)
    {
        const size_t count = m_args.files.size();
        bool configured = true;
        m_jobs.resize(count);
        m_done.assign(count, false);
        for (size_t i = 0; i < count; ++i) {
            if (qv_cliInterruptSignal() != 0)
                break;
            m_jobs[i] = std::make_unique<FileJob>();
            FileJob* job = m_jobs[i].get();
            if (!prepareFile(m_args.files[i], m_args, m_cmapFile, job)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                finish(i);
                continue;
            }
            const int32_t wanted = std::clamp(job->pageCount, 1, m_workers);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_free >= wanted; });
            // Names are taken in the order the files are given, each made at
            // once, so the outputs are named as one after another would name
            // them and no two files share an output or a work folder.
            if (!makeExporter(m_args, m_format, m_options, job)) {
                finish(i);
                continue;
            }
            Slot* slot = freeSlot();
            if (!slot) {
                qv_removeReservedPath(job->outputPath);
                qv_cliForgetOutput(job->outputPath->bytes);
                configured = false;
                break;
            }
            m_free -= wanted;
            slot->busy = true;
            slot->driver->setPageWorkerLimit(wanted);
            if (slot->thread.joinable())
                slot->thread.join();
            // Under m_mutex: gives back what the file took and reports it.
            const auto release = [this, slot, i, wanted] {
                m_free += wanted;
                slot->busy = false;
                finish(i);
                m_changed.notify_all();
            };
            try {
                slot->thread = std::thread([this, slot, job, release] {
                    runFile(m_format, m_options, slot->driver.get(), &slot->runner, true, job);
                    std::lock_guard<std::mutex> done(m_mutex);
                    release();
                });
            } catch (const std::exception& error) {
                job->exporter.reset();
                job->repairedCopy.reset();
                job->failure = std::string(kQVMessageCannotStart) + " No thread could be made for it (" +
                               error.what() + ").";
                qv_removeReservedPath(job->outputPath);
                qv_cliForgetOutput(job->outputPath->bytes);
                release();
            }
        }
        for (Slot& slot : m_slots) {
            if (slot.thread.joinable())
                slot.thread.join();
        }
        *allConverted = m_allConverted;
        return configured;
    }

    void setCmapFile(QVString* cmapFile) { m_cmapFile = cmapFile; }

private:
    struct Slot {
        Runner runner;
        std::unique_ptr<QVPaperlaneMultiThread> driver;
        std::thread thread;
        bool busy = false;
    };

    // Under m_mutex: a driver that converts nothing now, made when first
    // needed.
    Slot* freeSlot()
    {
        for (Slot& slot : m_slots) {
            if (!slot.busy)
                return &slot;
        }
        Slot& slot = m_slots.emplace_back();
        slot.driver = std::make_unique<QVPaperlaneMultiThread>(&slot.runner);
        if (!slot.driver->isConfigured()) {
            std::fprintf(stderr, "%s: %s\n", kProgram, slot.driver->configurationError());
            return nullptr;
        }
        return &slot;
    }

    // Under m_mutex (or before any conversion runs): reports the results
    // that are complete in the order given.
    void finish(size_t index)
    {
        m_done[index] = true;
        while (m_reported < m_jobs.size() && m_done[m_reported]) {
            const FileJob& job = *m_jobs[m_reported];
            if (job.outputPath || job.success || !job.failure.empty())
                m_allConverted = reportFile(job) && m_allConverted;
            else
                m_allConverted = false;  // reported when it was prepared
            m_jobs[m_reported].reset();
            ++m_reported;
        }
    }

    const Arguments& m_args;
    const QVCliFormat& m_format;
    QVPDFOptions* m_options;
    QVString* m_cmapFile = nullptr;
    const int32_t m_workers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int32_t m_free;
    // Slots never move once made: a list keeps them in place.
    std::list<Slot> m_slots;
    std::vector<std::unique_ptr<FileJob>> m_jobs;
    std::vector<bool> m_done;
    size_t m_reported = 0;
    bool m_allConverted = true;
};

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
                 printable(path.toStdString()).c_str(), printable(problem.toStdString()).c_str());
    return kExitFailure;
}

// --set with a key of the settings file: 1 when applied, 0 when the key is not
// one of the file's, -1 with the reason in *error for a value that is not a
// number or not one the key takes (the file would keep its default for it).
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
    const QVSettingsRange range = qv_settingsRange(*key);
    if (value < range.low || value > range.high) {
        *error = "--set " + assignment.substr(0, equals) + ": " + text + " is out of range; it takes " + range.text;
        return -1;
    }
    values->*key->member = value;
    return 1;
}

// The status the run ends with: a signal's (128 + its number) before all.
int exitStatus(bool allConverted)
{
    if (const int signal = qv_cliInterruptSignal(); signal != 0)
        return 128 + signal;
    return allConverted ? kExitSuccess : kExitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    // A second signal starts the program again to end the run.
    qv_cliEndInterruptedRun(argc, argv);
    Arguments args;
    const int parsed = parseArguments(argc, argv, &args);
    if (parsed >= 0)
        return parsed;
    // A file-size limit (ulimit -f) would end the run at once, with no word
    // and its work folders left: ignored, a write past it fails with EFBIG
    // and the conversion says so and cleans up like any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before any other thread exists, so that all of them leave the signals
    // to the one that waits for them.
    if (std::string why; !qv_cliInstallInterruptHandling(&why)) {
        // Conversions need threads too: nothing would convert.
        std::fprintf(stderr, "%s: cannot start: no thread could be made (%s)\n", kProgram, why.c_str());
        return kExitFailure;
    }
    // What the conversions tell the user says which program speaks, like
    // the runner's own lines; the messages name their file and page.
    qv_setMessageSink([](const QVMessage& message) {
        std::fprintf(stderr, "%s: %s\n", kProgram, printable(message.text).c_str());
        std::fflush(stderr);
    });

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
    // The settings file gives the direction of merged pages only with
    // merging itself (m_creatSheets 1 by row, 2 side by side): when it keeps
    // one sheet per page, a --set that merges the pages stacks them by row,
    // as the option says by default, unless --set gives the direction too.
    if (!options.excelOptions->isMergeToOneSheet)
        options.excelOptions->isMergeByRow = QVPDF2ExcelOptions().isMergeByRow;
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
    // Process-wide OCR settings go in before any page worker exists. Only a
    // conversion by OCR needs them: settling them makes a Tesseract engine,
    // a fifth of the start of a run that reads a page's text.
    if (options.enableOCR)
        qv_ocrProcessSetup();
    Runner runner;
    QVPaperlaneMultiThread driver(&runner);
    if (!driver.isConfigured()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, driver.configurationError());
        return kExitFailure;
    }
    bool allConverted = true;
    const int32_t workers = std::clamp(options.threadMax, 1, QVPaperlaneMultiThread::kMaxPageWorkers);
    if (args.files.size() > 1 && workers > 1) {
        FileScheduler scheduler(args, format, &options, workers);
        scheduler.setCmapFile(driver.cmapFile);
        if (!scheduler.run(&allConverted))
            return kExitFailure;
        return exitStatus(allConverted);
    }
    for (const std::string& input : args.files) {
        if (qv_cliInterruptSignal() != 0)
            break;
        FileJob job;
        if (!prepareFile(input, args, driver.cmapFile, &job)) {
            allConverted = false;
            continue;
        }
        if (!makeExporter(args, format, &options, &job)) {
            reportFailure(input, job.failure);
            allConverted = false;
            continue;
        }
        runFile(format, &options, &driver, &runner, false, &job);
        allConverted = reportFile(job) && allConverted;
    }
    return exitStatus(allConverted);
}

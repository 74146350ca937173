// Messages name the file and page of the scope they are raised in, a page
// says the same thing once, and sinks get the kind with the text.
#include "platform/QVMessageSink.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace qv;

namespace {

class MessageSinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = qv_setMessageSink([this](const QVMessage& message) { received.push_back(message); });
    }
    void TearDown() override { qv_setMessageSink(m_previous); }

    std::vector<QVMessage> received;

private:
    QVMessageSink m_previous;
};

TEST_F(MessageSinkTest, ScopesNameTheFileAndPageAndAPageSaysAThingOnce)
{
    qv_showMessage("outside any file\n");
    {
        QVMessageScope file("report.pdf");
        qv_showMessage("The PDF file is damaged.");
        {
            QVMessageScope page("report.pdf", 3);
            qv_showMessage("A JPEG image is damaged.");
            qv_showMessage("A JPEG image is damaged.");
            qv_showMessage("a picture too large to inline", QVMessageKind::Note);
        }
        {
            // Another page may say the same again.
            QVMessageScope page("report.pdf", 4);
            qv_showMessage("A JPEG image is damaged.");
        }
        qv_showMessage("back to the file");
    }
    // A scope is the calling thread's alone.
    {
        QVMessageScope page("other.pdf", 1);
        std::thread([] { qv_showMessage("from a thread of its own"); }).join();
    }

    const std::vector<std::string> texts = {
        "outside any file",
        "report.pdf: The PDF file is damaged.",
        "report.pdf: page 3: A JPEG image is damaged.",
        "report.pdf: page 3: a picture too large to inline",
        "report.pdf: page 4: A JPEG image is damaged.",
        "report.pdf: back to the file",
        "from a thread of its own",
    };
    ASSERT_EQ(received.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(received[i].text, texts[i]) << i;
    EXPECT_EQ(received[2].file, "report.pdf");
    EXPECT_EQ(received[2].page, 3);
    EXPECT_EQ(received[2].message, "A JPEG image is damaged.");
    EXPECT_EQ(received[2].kind, QVMessageKind::Warning);
    EXPECT_EQ(received[3].kind, QVMessageKind::Note);
    EXPECT_EQ(received[1].page, 0);
}

} // namespace

// The Telnet framing of a COM-port link: data bytes pass unchanged however the reads split
// them, 0xFF travels doubled, and the server's commands never reach the line.
#include <gtest/gtest.h>

#include <vector>

#include "Telnet.h"

namespace kvl::telnet {
namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int value : values) bytes.append(static_cast<char>(value));
    return bytes;
}

struct Heard {
    std::vector<std::pair<char, unsigned char>> options;
    std::vector<QByteArray> subnegotiations;
};

Reader ReaderInto(Heard& heard) {
    return Reader(
        [&heard](char verb, unsigned char option) { heard.options.emplace_back(verb, option); },
        [&heard](const QByteArray& payload) { heard.subnegotiations.push_back(payload); });
}

TEST(Telnet, EscapingDoublesEveryFfAndNothingElse) {
    // An NVision frame begins with FF; a run of FF and a CR NUL stay as they are in binary.
    const QByteArray frame = Bytes({0xFF, 0xFE, 0x00, 0xFF, 0xFF, 0x0D, 0x00, 0x41});
    EXPECT_EQ(Escaped(frame),
              Bytes({0xFF, 0xFF, 0xFE, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x00, 0x41}));
    EXPECT_EQ(Escaped(Bytes({0x0D, 0x41}), true), Bytes({0x0D, 0x00, 0x41}));
    EXPECT_EQ(Subnegotiation(Bytes({44, 1, 0x00, 0x00, 0xFF, 0xFF})),
              Bytes({0xFF, 0xFA, 44, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
}

// Every split of one stream of data, commands and a subnegotiation gives the same data and
// the same commands: a read may end anywhere, even between IAC and the byte after it.
TEST(Telnet, ReadsGiveTheSameBytesHoweverTheStreamIsSplit) {
    const QByteArray stream =
        Bytes({0xFF, 0xFB, 0x01,                                                  // WILL ECHO
               0xFF, 0xFF, 0xFE, 0x00,                                            // data FF FE 00
               0xFF, 0xF1,                                                        // NOP
               0xFF, 0xFA, 44,   101,  0x00, 0x01, 0xFF, 0xFF, 0x00, 0xFF, 0xF0,  // baud reply
               0xFF, 0xF6,                                                        // AYT
               0x0D, 0x00, 0xFF, 0xFD, 44,  // data CR NUL, DO COM-PORT
               0x41});
    const QByteArray data = Bytes({0xFF, 0xFE, 0x00, 0x0D, 0x00, 0x41});
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        for (qsizetype cut2 = cut; cut2 <= stream.size(); ++cut2) {
            Heard heard;
            Reader reader = ReaderInto(heard);
            QByteArray got = reader.read(stream.left(cut));
            got += reader.read(stream.mid(cut, cut2 - cut));
            got += reader.read(stream.mid(cut2));
            ASSERT_EQ(got.toHex(' '), data.toHex(' ')) << "cut at " << cut << ", " << cut2;
            ASSERT_EQ(heard.options.size(), 2u);
            EXPECT_EQ(heard.options[0], std::make_pair(kWill, kOptionEcho));
            EXPECT_EQ(heard.options[1], std::make_pair(kDo, kOptionComPort));
            ASSERT_EQ(heard.subnegotiations.size(), 1u);
            EXPECT_EQ(heard.subnegotiations[0], Bytes({44, 101, 0x00, 0x01, 0xFF, 0x00}));
        }
    }
}

TEST(Telnet, ALineInNetworkTextDropsTheNulAfterCr) {
    Heard heard;
    Reader reader = ReaderInto(heard);
    EXPECT_EQ(reader.read(Bytes({0x41, 0x0D}), true), Bytes({0x41, 0x0D}));
    EXPECT_EQ(reader.read(Bytes({0x00, 0x00, 0x0D, 0x0A}), true), Bytes({0x00, 0x0D, 0x0A}));
}

// A subnegotiation that lost its SE still ends at the next command, which is read as itself.
TEST(Telnet, ASubnegotiationWithoutItsEndEndsAtTheNextCommand) {
    Heard heard;
    Reader reader = ReaderInto(heard);
    EXPECT_EQ(reader.read(Bytes({0xFF, 0xFA, 44, 106, 0x01, 0xFF, 0xFB, 0x03, 0x41})),
              QByteArray("A"));
    ASSERT_EQ(heard.subnegotiations.size(), 1u);
    EXPECT_EQ(heard.subnegotiations[0], Bytes({44, 106, 0x01}));
    ASSERT_EQ(heard.options.size(), 1u);
    EXPECT_EQ(heard.options[0], std::make_pair(kWill, kOptionSuppressGoAhead));
    EXPECT_TRUE(reader.failure().isEmpty());
}

// A stray IAC SB would take the whole stream after it for one subnegotiation: past the
// longest a COM-port reply can be, the reader stops and says why; the data before it stays.
TEST(Telnet, ASubnegotiationLongerThanAnyReplyStopsTheReaderWithItsReason) {
    QByteArray stream("before");
    stream.append(Bytes({0xFF, 0xFA}));
    stream.append(QByteArray(Reader::kMaxSubnegotiation, 'x'));
    const QByteArray after("after, never data");
    for (qsizetype cut : {qsizetype{0}, qsizetype{3}, stream.size() - 1, stream.size()}) {
        SCOPED_TRACE(cut);
        Heard heard;
        Reader reader = ReaderInto(heard);
        QByteArray got = reader.read(stream.left(cut));
        EXPECT_TRUE(reader.failure().isEmpty()) << "a subnegotiation of the longest is read";
        got += reader.read(stream.mid(cut) + after);
        got += reader.read(Bytes({0xFF, 0xF0}) + after);
        EXPECT_EQ(got, QByteArray("before"));
        EXPECT_TRUE(reader.failure().contains(QStringLiteral("longer than 64 bytes")))
            << reader.failure().toStdString();
        EXPECT_TRUE(heard.subnegotiations.empty());
        reader.reset();
        EXPECT_EQ(reader.read("again"), QByteArray("again")) << "a new connection reads";
    }
}

}  // namespace
}  // namespace kvl::telnet

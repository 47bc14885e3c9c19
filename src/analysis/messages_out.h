// The message boxes the analysis shows. The GUI opens modal boxes over the
// main window; a headless run writes the texts to standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quarvelin {

class MessageOut {
public:
    virtual ~MessageOut() = default;
    virtual void warning(std::string_view text) = 0;
    virtual void error(std::string_view text) = 0;
};

class StderrMessages final : public MessageOut {
public:
    void warning(std::string_view text) override { write(text); }
    void error(std::string_view text) override { write(text); }

private:
    static void write(std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
};

}  // namespace quarvelin

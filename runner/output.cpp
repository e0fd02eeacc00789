// The output of tervane-run.
#include "runner/output.h"

void RunnerOutput::line(const std::string& text)
{
    if (lost)
        return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (lineByLine)
        std::fflush(out);
    lost = std::ferror(out) != 0;
}

void RunnerOutput::error(const std::string& text)
{
    flush();
    std::fprintf(err, "tervane-run: %s\n", text.c_str());
}

void RunnerOutput::failure(const std::string& text)
{
    line(text);
    if (errApart)
        error(text);
}

void RunnerOutput::flush()
{
    if (!lost)
        std::fflush(out);
}

RunnerOutput& Output()
{
    static RunnerOutput output;
    return output;
}

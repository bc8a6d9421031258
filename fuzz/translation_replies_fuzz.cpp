// A translation service's reply (or whatever answers in its place) read by
// each client's parser: no crash, and a success only with one text for each
// paragraph asked for. The first byte picks the status and the number of
// paragraphs, the rest is the reply's body.
#include "FuzzSupport.h"

#include "translate/AzureTranslator.h"
#include "translate/DeepLTranslator.h"
#include "translate/GoogleTranslator.h"

namespace {

template <typename Parse>
void checkParser(Parse parse, int status, const QByteArray& body, int paragraphs)
{
    const kv::Result<kv::Translation> result = parse(status, body, paragraphs);
    if (result.ok && result.value.texts.size() != paragraphs)
        kv::fuzz::broken("a success without one text per paragraph");
    if (!result.ok && result.error.trimmed().isEmpty())
        kv::fuzz::broken("a failure without a message to show");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int statuses[] = {200, 200, 200, 200, 400, 401, 403, 404, 413, 429, 456, 500, 503, 529, 418, 0};
    const int status = statuses[data[0] & 15];
    const int paragraphs = data[0] >> 4;
    const QByteArray body = kv::fuzz::inputBytes(data + 1, size - 1);
    checkParser(kv::parseGoogleReply, status, body, paragraphs);
    checkParser(kv::parseDeepLReply, status, body, paragraphs);
    checkParser(kv::parseAzureReply, status, body, paragraphs);
    const kv::Result<kv::deepl::Usage> usage = kv::parseUsageReply(status, body);
    if (!usage.ok && usage.error.trimmed().isEmpty())
        kv::fuzz::broken("a usage failure without a message");
    return 0;
}

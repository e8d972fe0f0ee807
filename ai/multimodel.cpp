#include "multimodel.h"

#include "imagehelpers.h"

#include <QByteArray>
#include <QDebug>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <curl/curl.h>
#include <json/json.h>

#include <memory>

namespace {

const char *const kDefaultHost = "127.0.0.1";
const char *const kDefaultPort = "57693";
constexpr long kConnectTimeoutMs = 5000;
constexpr long kTransferTimeoutMs = 120000;

// A host name, an IPv4 address or a bracketed IPv6 address: nothing that
// could change the URL's path or credentials.
QString hostSetting()
{
    const QString value = qEnvironmentVariable("LUMENTRAC_MULTIMODAL_HOST");
    if (value.isEmpty())
        return QLatin1String(kDefaultHost);
    static const QRegularExpression valid(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])$"));
    if (!valid.match(value).hasMatch()) {
        qWarning() << "ignoring invalid LUMENTRAC_MULTIMODAL_HOST" << value;
        return QLatin1String(kDefaultHost);
    }
    return value;
}

QString portSetting()
{
    const QString value = qEnvironmentVariable("LUMENTRAC_MULTIMODAL_PORT");
    if (value.isEmpty())
        return QLatin1String(kDefaultPort);
    bool ok = false;
    const int number = value.toInt(&ok);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!ok || number < 1 || number > 65535 || !digits.match(value).hasMatch()) {
        qWarning() << "ignoring invalid LUMENTRAC_MULTIMODAL_PORT" << value;
        return QLatin1String(kDefaultPort);
    }
    return value;
}

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct CurlDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

// A summary answer is a few kilobytes. A body beyond this is no answer, and
// buffering it without bound would end the process inside libcurl.
constexpr qsizetype kMaxAnswerBytes = 4 * 1024 * 1024;

struct ReceivedAnswer
{
    QByteArray bytes;
    bool tooLarge = false;
};

// Returning less than it was given makes libcurl end the transfer.
size_t appendChunk(char *data, size_t size, size_t count, void *userData)
{
    auto *answer = static_cast<ReceivedAnswer *>(userData);
    const size_t bytes = size * count;
    if (bytes > static_cast<size_t>(kMaxAnswerBytes - answer->bytes.size())) {
        answer->tooLarge = true;
        return 0;
    }
    answer->bytes.append(data, static_cast<int>(bytes));
    return bytes;
}

// Lets a thread that is asked to stop end a transfer that would otherwise
// hold it until the time-out.
int abortWhenInterrupted(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return QThread::currentThread()->isInterruptionRequested() ? 1 : 0;
}

// jsoncpp throws on nesting deeper than its stack limit; such an answer is
// treated as unparsable instead of ending the process.
bool parseJson(const std::string &text, Json::Value *value)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), value, &errors);
    } catch (const Json::Exception &) {
        return false;
    }
}

// A member's text. Missing members and values that are not strings (lists,
// objects, numbers) count as empty: jsoncpp would throw on reading them as
// text.
std::string textMember(const Json::Value &object, const char *key)
{
    if (!object.isObject())
        return std::string();
    const Json::Value &member = object[key];
    return member.isString() ? member.asString() : std::string();
}

// An empty text, not a null one: null means "no JSON answer".
QString fromUtf8Text(const std::string &text)
{
    const QString converted = QString::fromStdString(text);
    return converted.isNull() ? QStringLiteral("") : converted;
}

} // namespace

MultiModel::MultiModel(QObject *parent)
    : QObject(parent)
    , host(hostSetting())
    , port(portSetting())
    , userQuery(QStringLiteral("Generate a summary for this image"))
    , sceneName(QStringLiteral("image_abstract"))
    , textLength(200)
{
}

MultiModel::~MultiModel() = default;

QString MultiModel::imageToBase64(const QImage &image)
{
    return ::imageToBase64(image);
}

QString MultiModel::getImageSemanticInfo(const QImage &image)
{
    if (image.isNull()) {
        qDebug() << "getImageSemanticInfo" << "image is null";
        return QString();
    }

    Json::Value request(Json::objectValue);
    request["image_base64"] = imageToBase64(image).toStdString();
    request["user_query"] = userQuery.toStdString();
    request["scene_name"] = sceneName.toStdString();
    // The service expects the length as a string.
    request["text_length"] = QString::number(textLength).toStdString();
    const std::string body = Json::writeString(Json::StreamWriterBuilder(), request);

    const QString url = QStringLiteral("http://") + host + QLatin1Char(':') + port + QStringLiteral("/minicpm_inference");
    const QString answer = postRequest(url, body);

    Json::Value root;
    if (!parseJson(answer.toStdString(), &root)) {
        qDebug() << "Failed to parse JSON";
        return QString();
    }
    const std::string modelResponse = textMember(root, "modelResponse");

    // The model wraps its own JSON object in prose: the first '{' through
    // the next '}'.
    std::string nestedText;
    const size_t open = modelResponse.find('{');
    if (open != std::string::npos) {
        const size_t close = modelResponse.find('}', open);
        if (close != std::string::npos)
            nestedText = modelResponse.substr(open, close - open + 1);
    }
    Json::Value nested;
    if (!nestedText.empty() && parseJson(nestedText, &nested))
        return fromUtf8Text(textMember(nested, "imageAbstract"));
    qDebug() << "Failed to parse nested JSON";
    return fromUtf8Text(modelResponse);
}

QString MultiModel::postRequest(const QString &url, const std::string &body)
{
    ReceivedAnswer received;
    {
        CurlGlobal global;
        const std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
        if (handle) {
            CURL *curl = handle.get();
            const QByteArray urlBytes = url.toUtf8();
            curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendChunk);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
            // Without limits an unanswered request would hold the thread, and
            // the shut-down that waits for it, for ever.
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortWhenInterrupted);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            const CURLcode code = curl_easy_perform(curl);
            if (code != CURLE_OK)
                qDebug() << "curl_easy_perform() failed: " << curl_easy_strerror(code);
        }
    }
    if (received.tooLarge) {
        qDebug() << "answer larger than" << kMaxAnswerBytes << "bytes, request given up";
        return QString();
    }
    return QString::fromUtf8(received.bytes);
}

// libgsf's headers go before Qt's, whose keywords would clash with GLib's names.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include "platform/files/WorkbookStream.h"

#include "platform/files/GObjectPtr.h"

#include <QFile>
#include <mutex>

namespace plat {

TWorkbookStream ReadWorkbookStream(const QString& file, const std::function<void(qint64)>& checkSize) {
    static std::once_flag initialized;
    std::call_once(initialized, [] {
        gsf_init();
        // A damaged file is reported through the caller's error; the library's own complaints
        // about it would only fill the program's output.
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                              [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
    TWorkbookStream result;
    GError* error = nullptr;
    TGObject<GsfInput> input(gsf_input_stdio_new(QFile::encodeName(file).constData(), &error));
    g_clear_error(&error);
    if (!input)
        return result;
    TGObject<GsfInfile> compound(gsf_infile_msole_new(input.get(), &error));
    g_clear_error(&error);
    if (!compound) {
        result.Outcome = TWorkbookStream::NotCompound;
        return result;
    }
    TGObject<GsfInput> stream;
    bool older = false, encrypted = false;
    for (int i = 0; i < gsf_infile_num_children(compound.get()); ++i) {
        const QString name = QString::fromUtf8(gsf_infile_name_by_index(compound.get(), i));
        if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0)
            stream.reset(gsf_infile_child_by_index(compound.get(), i));
        else if (name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)
            older = true;
        else if (name == QLatin1String("EncryptedPackage"))
            encrypted = true;
    }
    if (!stream) {
        result.Outcome = encrypted ? TWorkbookStream::Encrypted : older ? TWorkbookStream::Older : TWorkbookStream::NoWorkbook;
        return result;
    }
    const gsf_off_t size = gsf_input_size(stream.get());
    if (checkSize)
        checkSize(size);
    result.Bytes.resize(static_cast<qsizetype>(size));
    if (size > 0 && !gsf_input_read(stream.get(), static_cast<size_t>(size), reinterpret_cast<guint8*>(result.Bytes.data()))) {
        result.Bytes.clear();
        result.Outcome = TWorkbookStream::CutShort;
        return result;
    }
    result.Outcome = TWorkbookStream::Read;
    return result;
}

}  // namespace plat

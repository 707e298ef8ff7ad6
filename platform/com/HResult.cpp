#include "platform/com/HResult.h"

#include "platform/core/Exceptions.h"

#include <exception>
#include <new>

namespace plat {

QString OleErrorText(HRESULT hr) {
    switch (hr) {
    case E_NOTIMPL: return QStringLiteral("Not implemented");
    case E_NOINTERFACE: return QStringLiteral("No such interface supported");
    case E_POINTER: return QStringLiteral("Invalid pointer");
    case E_ABORT: return QStringLiteral("Operation aborted");
    case E_FAIL: return QStringLiteral("Unspecified error");
    case E_UNEXPECTED: return QStringLiteral("Catastrophic failure");
    case E_OUTOFMEMORY: return QStringLiteral("Not enough storage is available to complete this operation");
    case E_INVALIDARG: return QStringLiteral("The parameter is incorrect");
    case CLASS_E_NOAGGREGATION: return QStringLiteral("Class does not support aggregation (or class object is remote)");
    case CLASS_E_CLASSNOTAVAILABLE: return QStringLiteral("ClassFactory cannot supply requested class");
    case REGDB_E_CLASSNOTREG: return QStringLiteral("Class not registered");
    case MK_E_UNAVAILABLE: return QStringLiteral("Operation unavailable");
    case CO_E_CLASSSTRING: return QStringLiteral("Invalid class string");
    case CO_E_DLLNOTFOUND: return QStringLiteral("DLL for class not found");
    case CO_E_ERRORINDLL: return QStringLiteral("Error in the DLL");
    case DISP_E_MEMBERNOTFOUND: return QStringLiteral("Member not found");
    case DISP_E_TYPEMISMATCH: return QStringLiteral("Type mismatch");
    case DISP_E_UNKNOWNNAME: return QStringLiteral("Unknown name");
    case DISP_E_BADVARTYPE: return QStringLiteral("Bad variable type");
    case DISP_E_EXCEPTION: return QStringLiteral("Exception occurred");
    case DISP_E_OVERFLOW: return QStringLiteral("Out of present range");
    case DISP_E_BADPARAMCOUNT: return QStringLiteral("Invalid number of parameters");
    case DISP_E_PARAMNOTOPTIONAL: return QStringLiteral("Parameter not optional");
    case SELFREG_E_CLASS: return QStringLiteral("Error registering the classes of the server");
    default: return QStringLiteral("OLE error %1").arg(QString::number(static_cast<uint32_t>(hr), 16).toUpper());
    }
}

void OleCheck(HRESULT hr) {
    if (FAILED(hr))
        throw EOleSysError(OleErrorText(hr), hr);
}

HRESULT HResultFromCurrentException() noexcept {
    if (!std::current_exception())
        return E_UNEXPECTED;
    try {
        throw;
    } catch (const EOleSysError& e) {
        return FAILED(e.ErrorCode()) ? e.ErrorCode() : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace plat

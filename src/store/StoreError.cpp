/*
 * Builds StoreError values: each kind gets its fixed numeric code through codeFor, and engine
 * failures keep a cause and a detail joined into the message the user reads.
 */
#include "store/StoreError.h"

// A kind not listed falls back to the database code.
static int codeFor(StoreError::Kind kind) {
    switch (kind) {
    case StoreError::KeyViolation:
        return StoreError::kKeyViolation;
    case StoreError::RequiredField:
        return StoreError::kRequiredField;
    case StoreError::FieldSize:
        return StoreError::kFieldSize;
    case StoreError::InvalidValue:
        return StoreError::kInvalidValue;
    case StoreError::Filter:
        return StoreError::kFilter;
    case StoreError::NoIndex:
        return StoreError::kNoIndex;
    case StoreError::NotFound:
        return StoreError::kNotFound;
    case StoreError::Database:
        return StoreError::kDatabase;
    case StoreError::State:
        return StoreError::kState;
    case StoreError::Conflict:
        return StoreError::kConflict;
    }
    return StoreError::kDatabase;
}

// m_utf8 holds the message bytes so that what() returns a pointer that lives as long as the error.
StoreError::StoreError(Kind kind, const QString &message, const QString &field)
    : m_kind(kind), m_code(codeFor(kind)), m_message(message), m_field(field),
      m_utf8(message.toUtf8()) {}

StoreError StoreError::engine(const QString &cause, const QString &detail) {
    StoreError e(Database,
                 detail.isEmpty() ? cause : cause + QStringLiteral("\rDetalle: ") + detail);
    e.m_cause = cause;
    e.m_detail = detail;
    return e;
}

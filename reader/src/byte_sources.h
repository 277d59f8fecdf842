#ifndef KVO_BYTE_SOURCES_H
#define KVO_BYTE_SOURCES_H

// Which source serves a query: the span, when the reader holds one, or else
// the stream, read as the query reads. The source lives on the query's
// stack for the query's span.

#include "memory_source.h"
#include "stream_source.h"

template <typename Use>
void CIpReader::WithBytes(QueryReads eReads, Use use) const
{
    if (m_bSpan) {
        CMemoryBytes bytes(m_pbSpan, m_nSpan);
        use(static_cast<CDatabaseBytes &>(bytes));
    } else if (eReads == READS_DIRECT) {
        CStreamDirect bytes(*this);
        use(static_cast<CDatabaseBytes &>(bytes));
    } else {
        CStreamWindows bytes(*this, eReads);
        use(static_cast<CDatabaseBytes &>(bytes));
    }
}

#endif

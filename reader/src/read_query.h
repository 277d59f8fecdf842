#ifndef KVO_READ_QUERY_H
#define KVO_READ_QUERY_H

// The span of one public query of the reader, over which its reads fail or
// not as one. The outermost query forgets how the one before it went, clears
// an error the stream still holds and, when the header could not be read,
// reads it again; a query made inside another (a lookup by text goes on as
// a lookup by value) adds to the outer one's reads.

#include "ip_reader.h"

class CIpReader::CReadQuery {
public:
    explicit CReadQuery(const CIpReader &reader) : m_reader(reader)
    {
        if (m_reader.m_nQueryDepth++ != 0) {
            return;
        }
        m_reader.m_bReadFailed = false;
        if (m_reader.IsOpen()) {
            m_reader.ClearStreamError();
            if (!m_reader.m_bHeaderRead) {
                m_reader.ReadHeader();
            }
        }
    }
    ~CReadQuery() { --m_reader.m_nQueryDepth; }

    CReadQuery(const CReadQuery &) = delete;
    CReadQuery &operator=(const CReadQuery &) = delete;

    bool Failed() const { return m_reader.m_bReadFailed; }

private:
    const CIpReader &m_reader;
};

#endif

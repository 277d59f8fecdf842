#ifndef KVO_READER_GBK_CODE_PAGE_H
#define KVO_READER_GBK_CODE_PAGE_H

// The Windows code page of the database's texts. The databases are GBK
// whatever the server's own code page is, so every conversion on Windows
// names this one rather than CP_ACP; the extension and the tools share it.
const unsigned int CP_GBK = 936;

#endif

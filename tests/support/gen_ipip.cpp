// Writes an IPIP.net database (.ipdb) of generated records for `ipdb import`
// runs outside the tests' own process: the Windows stage imports it with
// ipdb.exe and with the Linux ipdb, and the two qqwry.dat files must be the
// same bytes.
//
// Usage: gen_ipip [--unmappable] SEED OUT
// 4,096 ranges of /12 whose fields come from Chinese and ASCII words (GBK
// characters outside GB2312 among them), empty fields, repeats and 中国
// included; --unmappable adds a character that GBK lacks to one field.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ipip_writer.h"
#include "test_support.h"

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool unmappable = !args.empty() && args[0] == "--unmappable";
    if (unmappable) {
        args.erase(args.begin());
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: gen_ipip [--unmappable] SEED OUT\n");
        return 2;
    }
    const std::vector<std::string> words = {
        "", "", "中国", "中国", "广东", "广州", "北京", "北京", "美国", "加利福尼亚州", "电信", "联通",
        "教育网", "DNS服务器", "IANA", "保留地址", "堃", "喆", "犇", "昇", "鎔", "AS", "CN", "Loopback(本机)",
    };
    std::mt19937 random(static_cast<unsigned>(std::stoul(args[0])));
    auto word = [&] { return words[random() % words.size()]; };
    kvo_test::IpipWriter w;
    std::vector<size_t> pool;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> fields;
        for (int f = 0; f < 8; ++f) {
            fields.push_back(word());
        }
        if (unmappable && i == 150) {
            fields[2] += "\xEA\xB0\x80";  // 가, Hangul, which GBK lacks
        }
        pool.push_back(w.Record(fields));
    }
    for (unsigned i = 0; i < 4096; ++i) {
        const std::string cidr = std::to_string(i >> 4) + "." + std::to_string((i & 15) << 4) + ".0.0/12";
        w.Add(cidr, pool[unmappable && i == 2000 ? 150 : random() % pool.size()]);
    }
    kvo_test::WriteFile(args[1], w.Bytes());
    return 0;
}

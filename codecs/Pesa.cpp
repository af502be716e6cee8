// Placeholder until this codec is built: every encoder gives no frame.
#include "Pesa.h"

namespace kvl {

std::string PesaNumber(int) { return {}; }
std::string PesaChecksum(const ByteString&) { return {}; }
ByteString PesaTake(const CommandRecord&, int) { return {}; }
ByteString PesaQuery(const CommandRecord&) { return {}; }
std::string FourDigitForm(int) { return {}; }
std::string PesaDecode(const ByteString&, int) { return {}; }

}  // namespace kvl

/*
 * Parses hex colour text by hand into fractions, taking the digit width and the presence of alpha
 * from the length alone; install does nothing.
 */
#include "style/appearance/AppearanceHelper.h"

namespace {

int hexDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

bool NQUAppearanceHelper::install(QWidget*)
{
    return false;
}

QColor NQUAppearanceHelper::colorWithHex(QStringView text)
{
    if (!text.startsWith(u'#'))
        return QColor();
    const qsizetype length = text.size();
    const bool hasAlpha = length == 5 || length == 9;
    // The length includes the "#". "#F80" has length 4, so one digit per part: 15/15 = 1.0, 8/15 =
    // 0.533 and 0.
    const int width = length == 4 || length == 5 ? 1 : length == 7 || length == 9 ? 2 : 0;
    if (width == 0)
        return QColor();
    const int count = hasAlpha ? 4 : 3;
    float parts[4] = {};
    for (int i = 0; i < count; ++i) {
        int value = 0;
        for (int j = 0; j < width; ++j) {
            const int digit = hexDigit(text[1 + i * width + j]);
            if (digit < 0)
                return QColor();
            value = value * 16 + digit;
        }
        parts[i] = float(value / (width == 1 ? 15.0 : 255.0));
    }
    // Alpha comes first in the text but last in setRgbF, hence the shifted indexes.
    QColor color;
    if (hasAlpha)
        color.setRgbF(parts[1], parts[2], parts[3], parts[0]);
    else
        color.setRgbF(parts[0], parts[1], parts[2], 1.0f);
    return color;
}

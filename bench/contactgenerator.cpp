/*
 * Generates varied benchmark contacts from a seeded splitmix64 stream. next() picks a script (one
 * language's pools of names, places and notes) by weight and builds a name that no earlier call
 * produced. It then adds phones, e-mails, addresses and other entities, each at a fixed percentage
 * chance, and the Phone profile adds more items through addPhoneItems. below() and chance() draw
 * from random(), so the order of draws inside next() decides every value: moving or adding a draw
 * changes all later contacts. m_usedNames and m_index carry over between calls, and wide() and
 * generate() are built on next().
 */
#include "contactgenerator.h"

#include <QBuffer>
#include <QColor>
#include <QDate>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <iterator>

namespace {

// The pools of one language or region; each pointer is paired with its element count, and
// phonetic, when present, lines up by index with first.
struct Script
{
    const char *const *first;
    int firstCount;
    const char *const *last;
    int lastCount;
    const char *const *phonetic; // romanised first names for phonetic fields, or nullptr
    int phoneticCount;
    const char *country;
    const char *countryCode;
    const char *dialPrefix;
    const char *const *cities;
    int cityCount;
    const char *const *streets;
    int streetCount;
    const char *const *notes;
    int noteCount;
};

// LIST defines a const array of UTF-8 literals; SIZED expands to the array and its length, filling
// a pointer-and-count pair of Script in one argument.
#define LIST(name, ...) const char *const name[] = {__VA_ARGS__}
#define SIZED(name) name, int(std::size(name))

LIST(enFirst, "James", "Olivia", "Liam", "Emma", "Noah", "Ava", "William", "Sophia", "Elijah",
     "Isabella", "Benjamin", "Mia", "Lucas", "Charlotte", "Henry", "Amelia", "Alexander", "Harper",
     "Daniel", "Evelyn", "Matthew", "Abigail", "Samuel", "Emily", "David", "Ella", "Joseph",
     "Grace", "Martin", "Chloe");
LIST(enLast, "Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Wilson",
     "Anderson", "Taylor", "Thomas", "Moore", "Jackson", "Martin", "Lee", "Thompson", "White",
     "Harris", "Clark", "Lewis", "Robinson", "Walker", "Young", "Allen", "King", "Wright", "Scott",
     "Hill", "Green", "Adams", "O'Brien", "Martinson");
LIST(enCities, "Springfield", "Portland", "Madison", "Georgetown", "Franklin", "Clinton", "Salem",
     "Bristol", "Dover", "Oxford");
LIST(enStreets, "Main Street", "Oak Avenue", "Maple Drive", "Cedar Lane", "Elm Street",
     "Washington Blvd", "Lake Road", "Hillside Ave");
LIST(enNotes, "Met at the conference in Boston.", "Prefers e-mail over phone calls.",
     "Kids: Tom and Lucy.\nAllergic to peanuts.", "Former colleague from the Denver office.",
     "Call after 6 pm, works night shifts.");

LIST(esFirst, "José", "María", "Jesús", "Lucía", "Álvaro", "Sofía", "Andrés", "Valentina",
     "Sebastián", "Martina", "Ramón", "Inés", "Joaquín", "Begoña", "Íñigo", "Núria");
LIST(esLast, "García", "Fernández", "González", "Rodríguez", "López", "Martínez", "Sánchez",
     "Pérez", "Gómez", "Martín", "Jiménez", "Ruiz", "Hernández", "Díaz", "Muñoz", "Álvarez", "Peña",
     "Ibáñez");
LIST(esCities, "Madrid", "Sevilla", "Málaga", "Córdoba", "Bilbao", "Valencia", "Zaragoza");
LIST(esStreets, "Calle Mayor", "Avenida de la Constitución", "Calle del Príncipe",
     "Paseo de Gràcia", "Calle Ancha");
LIST(esNotes, "Cumpleaños de su hija en mayo.", "Dueño de la panadería de la esquina.",
     "Prefiere WhatsApp.");

LIST(deFirst, "Jürgen", "Hans", "Björn", "Käthe", "Jörg", "Günther", "Lena", "Lukas", "Anna",
     "Maximilian", "Sören", "Ute", "Dörte", "Felix");
LIST(deLast, "Müller", "Schmidt", "Schneider", "Fischer", "Weiß", "Meyer", "Wagner", "Becker",
     "Schäfer", "Koch", "Groß", "Köhler", "Lübke", "Strauß");
LIST(deCities, "München", "Köln", "Düsseldorf", "Nürnberg", "Würzburg", "Lübeck", "Göttingen");
LIST(deStreets, "Hauptstraße", "Schloßallee", "Bahnhofstraße", "Gartenweg", "Lindenstraße");
LIST(deNotes, "Kennt sich mit Steuern aus.", "Nachbar aus dem dritten Stock.",
     "Schlüssel für den Keller hat er.");

LIST(ruFirst, "Александр", "Мария", "Дмитрий", "Анна", "Сергей", "Елена", "Иван", "Ольга", "Михаил",
     "Татьяна", "Алексей", "Наталья", "Юрий", "Ксения");
LIST(ruLast, "Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов", "Михайлов",
     "Новиков", "Фёдоров", "Морозов", "Волков");
LIST(ruCities, "Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань");
LIST(ruStreets, "ул. Ленина", "Невский проспект", "ул. Гагарина", "Тверская ул.");
LIST(ruNotes, "Коллега по прошлой работе.", "Звонить только вечером.",
     "Дача под Тверью, летом там.");

LIST(elFirst, "Γιώργος", "Μαρία", "Νίκος", "Ελένη", "Δημήτρης", "Κατερίνα", "Κώστας", "Σοφία");
LIST(elLast, "Παπαδόπουλος", "Παπαδοπούλου", "Γεωργίου", "Δημητρίου", "Νικολάου", "Οικονόμου",
     "Κωνσταντίνου", "Ιωάννου");
LIST(elCities, "Αθήνα", "Θεσσαλονίκη", "Πάτρα", "Ηράκλειο");
LIST(elStreets, "Οδός Ερμού", "Λεωφόρος Αλεξάνδρας", "Οδός Αιόλου");
LIST(elNotes, "Φίλος από το πανεπιστήμιο.", "Έχει εξοχικό στη Νάξο.");

LIST(zhFirst, "伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰",
     "娟", "涛", "明", "超", "秀兰", "霞");
LIST(zhLast, "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
     "胡", "郭", "何", "林");
// One romanised name per zhFirst entry in the same order, since next() reads the phonetic name at
// the first name's index; jaPhonetic pairs with jaFirst the same way.
LIST(zhPhonetic, "Wei", "Fang", "Na", "Xiuying", "Min", "Jing", "Li", "Qiang", "Lei", "Jun", "Yang",
     "Yong", "Yan", "Jie", "Juan", "Tao", "Ming", "Chao", "Xiulan", "Xia");
LIST(zhCities, "北京", "上海", "广州", "深圳", "成都", "杭州");
LIST(zhStreets, "长安街", "南京路", "人民路", "中山路", "解放路");
LIST(zhNotes, "大学同学，住在杭州。", "喜欢喝茶，春节前联系。", "公司的供应商。");

LIST(jaFirst, "翔太", "陽菜", "蓮", "結衣", "大翔", "さくら", "悠真", "美咲", "健太", "愛");
LIST(jaLast, "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村", "小林", "加藤");
LIST(jaPhonetic, "Shota", "Hina", "Ren", "Yui", "Hiroto", "Sakura", "Yuma", "Misaki", "Kenta",
     "Ai");
LIST(jaCities, "東京", "大阪", "京都", "横浜", "札幌");
LIST(jaStreets, "銀座一丁目", "本町二丁目", "栄三丁目");
LIST(jaNotes, "取引先の担当者。", "毎年年賀状を送る。");

LIST(koFirst, "민준", "서연", "도윤", "지우", "예준", "하은", "시우", "수아", "지호", "지민");
LIST(koLast, "김", "이", "박", "최", "정", "강", "조", "윤", "장", "임");
LIST(koCities, "서울", "부산", "인천", "대구");
LIST(koStreets, "세종대로", "테헤란로", "해운대로");
LIST(koNotes, "회사 동료.", "주말에만 연락 가능.");

LIST(arFirst, "محمد", "فاطمة", "أحمد", "مريم", "علي", "نور", "يوسف", "ليلى", "عمر", "سارة");
LIST(arLast, "حداد", "الخطيب", "النجار", "العلي", "منصور", "سليمان", "الحسن", "عبدالله");
LIST(arCities, "القاهرة", "عمّان", "بيروت", "دبي", "الرباط");
LIST(arStreets, "شارع الجامعة", "شارع الملك فيصل", "شارع الحمراء");
LIST(arNotes, "صديق العائلة.", "يعمل في البنك الوطني.");

LIST(heFirst, "נועה", "דוד", "תמר", "יוסף", "מאיה", "אריאל", "שירה", "איתן");
LIST(heLast, "כהן", "לוי", "מזרחי", "פרץ", "ביטון", "אברהם", "פרידמן");
LIST(heCities, "תל אביב", "ירושלים", "חיפה", "באר שבע");
LIST(heStreets, "רחוב הרצל", "שדרות רוטשילד", "רחוב יפו");
LIST(heNotes, "חבר מהצבא.", "גר ליד הים.");

LIST(hiFirst, "आरव", "अनन्या", "विवान", "दीया", "अर्जुन", "सान्वी", "रोहन", "प्रिया");
LIST(hiLast, "शर्मा", "वर्मा", "गुप्ता", "सिंह", "पटेल", "कुमार", "जोशी");
LIST(hiCities, "दिल्ली", "मुंबई", "जयपुर", "पुणे");
LIST(hiStreets, "महात्मा गांधी मार्ग", "नेहरू रोड", "स्टेशन रोड");
LIST(hiNotes, "पुराने पड़ोसी।", "दिवाली पर फ़ोन करें।");

// Weighted by how often such names appear in a Western address book.
const Script kScripts[] = {
    {SIZED(enFirst), SIZED(enLast), nullptr, 0, "United States", "us", "+1 ", SIZED(enCities),
     SIZED(enStreets), SIZED(enNotes)},
    {SIZED(esFirst), SIZED(esLast), nullptr, 0, "España", "es", "+34 ", SIZED(esCities),
     SIZED(esStreets), SIZED(esNotes)},
    {SIZED(deFirst), SIZED(deLast), nullptr, 0, "Deutschland", "de", "+49 ", SIZED(deCities),
     SIZED(deStreets), SIZED(deNotes)},
    {SIZED(ruFirst), SIZED(ruLast), nullptr, 0, "Россия", "ru", "+7 ", SIZED(ruCities),
     SIZED(ruStreets), SIZED(ruNotes)},
    {SIZED(elFirst), SIZED(elLast), nullptr, 0, "Ελλάδα", "gr", "+30 ", SIZED(elCities),
     SIZED(elStreets), SIZED(elNotes)},
    {SIZED(zhFirst), SIZED(zhLast), SIZED(zhPhonetic), "中国", "cn", "+86 ", SIZED(zhCities),
     SIZED(zhStreets), SIZED(zhNotes)},
    {SIZED(jaFirst), SIZED(jaLast), SIZED(jaPhonetic), "日本", "jp", "+81 ", SIZED(jaCities),
     SIZED(jaStreets), SIZED(jaNotes)},
    {SIZED(koFirst), SIZED(koLast), nullptr, 0, "대한민국", "kr", "+82 ", SIZED(koCities),
     SIZED(koStreets), SIZED(koNotes)},
    {SIZED(arFirst), SIZED(arLast), nullptr, 0, "الأردن", "jo", "+962 ", SIZED(arCities),
     SIZED(arStreets), SIZED(arNotes)},
    {SIZED(heFirst), SIZED(heLast), nullptr, 0, "ישראל", "il", "+972 ", SIZED(heCities),
     SIZED(heStreets), SIZED(heNotes)},
    {SIZED(hiFirst), SIZED(hiLast), nullptr, 0, "भारत", "in", "+91 ", SIZED(hiCities),
     SIZED(hiStreets), SIZED(hiNotes)},
};
// One weight per kScripts entry in the same order, summing to 100, so one below(100) roll picks a
// script. A roll of 50 passes English (50-34=16) and Spanish (16-12=4), then stops at German,
// since 4 is under 10.
const int kScriptWeights[] = {34, 12, 10, 8, 4, 10, 6, 4, 5, 3, 4};

// Pools for optional fields; the empty strings in kJobs and kDepartments leave some organisations
// without a job title or department.
LIST(kMiddle, "A.", "B.", "C.", "D.", "E.", "J.", "K.", "L.", "M.", "R.", "S.", "T.", "Marie",
     "Ann", "Lee", "Jean", "Paul", "Rose");
LIST(kTitles, "Dr.", "Prof.", "Mr.", "Ms.", "Mrs.");
LIST(kSuffixes, "Jr.", "Sr.", "III", "PhD");
LIST(kDomains, "gmail.com", "yahoo.com", "outlook.com", "icloud.com", "mail.ru", "qq.com", "web.de",
     "example.org", "proton.me");
LIST(kCompanies, "Acme Corp", "Globex", "Initech", "Umbrella GmbH", "Stark Industries",
     "Wayne Enterprises", "Hooli", "株式会社サクラ", "华为技术有限公司", "ООО Ромашка",
     "Soylent S.A.", "Vandelay Industries");
LIST(kJobs, "Engineer", "Accountant", "Sales Manager", "Nurse", "Teacher", "CTO", "Designer",
     "Lawyer", "Consultant", "");
LIST(kDepartments, "R&D", "Finance", "Sales", "IT", "HR", "", "");
LIST(kCustomPhoneLabels, "Boat", "Cottage", "Ferienhaus", "Dacha", "Office 2");
LIST(kNicknames, "Bud", "Kiki", "DJ", "Sunny", "小明", "Саша", "🌟", "Bubbles");
LIST(kRelations, "Anna", "Tom", "Grandma", "Li Wei", "Олег");

// Phone label numbers stored as text; a value listed several times, as 2 is four times, has more
// entries that can be picked.
const int kPhoneLabels[] = {2, 2, 2, 2, 1, 1, 3, 3, 12, 0, 17, 4};

// The literals hold UTF-8 for non-Latin scripts, so they are decoded as UTF-8 and not as Latin-1.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A fresh entity carrying every column its kind stores, empty.
Entity blank(int type)
{
    Entity e;
    for (const QString &column : pim::entityColumns(type))
        e.values.insert(column, QString());
    return e;
}

// Lower-cases only ASCII A to Z, so "ANNA LEE" and "Anna Lee" give the same key while non-ASCII
// letters keep their case; uniqueName keys m_usedNames with it.
QString asciiFold(const QString &s)
{
    QString folded = s;
    for (QChar &c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return folded;
}

// A slug for e-mail local parts: ASCII letters of the name, or a handle when there are none.
QString slug(const QString &name, int number)
{
    QString s;
    // Decomposition splits accented letters into a base letter and combining marks. The non-ASCII
    // marks are dropped, and a space adds one dot only after a letter. "José García" with number 7
    // thus becomes "jose.garcia7".
    for (QChar c : name.normalized(QString::NormalizationForm_D)) {
        if (c.unicode() < 128 && c.isLetter())
            s += c.toLower();
        else if (c == u' ' && !s.isEmpty() && !s.endsWith(u'.'))
            s += u'.';
    }
    // Names with fewer than three ASCII letters, as most names in non-Latin scripts give, fall
    // back to "user" followed by the number.
    if (s.size() < 3)
        s = QStringLiteral("user");
    return s + QString::number(number);
}

// JPEG portraits: soft gradients with grain, so they compress like photos (5-20 KB).
QByteArray renderPhoto(int variant)
{
    // Sides step by 12 from 96: variant 5 is 156 pixels square, and variant 8 repeats variant 0's
    // size.
    const int side = 96 + (variant % 8) * 12;
    QImage image(side, side, QImage::Format_RGB32);
    // Per-variant start of a xorshift sequence; its remainder by 25 gives noise from -12 to 12 per
    // pixel.
    quint32 grain = 0x9E3779B9u * quint32(variant + 1);
    const QColor a = QColor::fromHsv((variant * 47) % 360, 120, 220);
    const QColor b = QColor::fromHsv((variant * 47 + 150) % 360, 160, 90);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            const int noise = int(grain % 25) - 12;
            // t runs from 0 at the top-left corner to just under 1 at the bottom-right, blending
            // colour a into b along the diagonal; qBound keeps each channel within 0 to 255 once
            // the noise is added.
            const double t = double(x + y) / (2.0 * side);
            const auto mix = [&](int ca, int cb) {
                return qBound(0, int(ca + (cb - ca) * t) + noise, 255);
            };
            line[x] =
                qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((variant * 31) % 360, 60, 240));
    painter.setPen(Qt::NoPen);
    // A head ellipse above the middle and a shoulder ellipse centred on the bottom edge, so half
    // of the shoulders fall outside the image.
    painter.drawEllipse(QPointF(side / 2.0, side * 0.38), side * 0.2, side * 0.22);
    painter.drawEllipse(QPointF(side / 2.0, side * 1.0), side * 0.38, side * 0.34);
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Quality is 70, 76, 82 or 88 by variant, so file sizes differ between portraits.
    writer.setQuality(70 + (variant % 4) * 6);
    // A failed encoding ends the whole program through qFatal.
    if (!writer.write(image))
        qFatal("cannot encode a JPEG photo: %s", qPrintable(writer.errorString()));
    return bytes;
}

} // namespace

ContactGenerator::ContactGenerator(quint64 seed, Profile profile)
    : m_state(seed), m_profile(profile)
{
    // The 24 base portraits are rendered once per generator; photo() copies one of them per
    // contact instead of rendering a new one.
    for (int i = 0; i < 24; ++i)
        m_photoBases.append(renderPhoto(i));
}

quint64 ContactGenerator::random()
{
    // splitmix64: small, fast and the same on every machine.
    quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int ContactGenerator::below(int n)
{
    // Gives 0 to n-1 by remainder; n must be positive.
    return int(random() % quint64(n));
}

bool ContactGenerator::chance(int percent)
{
    // True for percent of the hundred possible rolls: chance(8) holds for rolls 0 to 7.
    return below(100) < percent;
}

QByteArray ContactGenerator::photo()
{
    // A base portrait made unique by a JPEG comment segment right after the start marker.
    QByteArray bytes = m_photoBases[below(int(m_photoBases.size()))];
    // The contact number and a random hex value make the comment, so the photo's bytes differ from
    // any other contact's photo even when both start from the same base.
    const QByteArray comment =
        "contact " + QByteArray::number(m_index) + ' ' + QByteArray::number(random(), 16);
    QByteArray segment("\xFF\xFE", 2);
    // The segment length counts its own two bytes plus the comment and is stored big-endian: a
    // 20-byte comment gives length 22, stored as 0x00 0x16.
    const int length = int(comment.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(comment);
    // Offset 2 is right after the two-byte start-of-image marker, where the first segment belongs.
    bytes.insert(2, segment);
    return bytes;
}

// Returns a full name that no earlier call returned, compared through asciiFold. While the
// composed name is taken, it draws a new first and middle name into the entity. From attempt 4 on,
// it also appends the attempt number, as in "Anna Lee (4)", so the loop still ends once the pools
// run out.
QString ContactGenerator::uniqueName(Entity &name, int script)
{
    const Script &s = kScripts[script];
    for (int attempt = 0;; ++attempt) {
        QString full = composeFullName(name);
        if (attempt > 3)
            full += QStringLiteral(" (%1)").arg(attempt); // rare: pools exhausted
        const QString key = asciiFold(full);
        if (!m_usedNames.contains(key)) {
            m_usedNames.insert(key);
            return full;
        }
        // Retries change the entity itself, so the stored parts always match the returned name;
        // the middle name is set on every retry, even when the first attempt had none.
        name.setValue(pim::dataColumn(2), text(s.first[below(s.firstCount)]));
        name.setValue(pim::dataColumn(4), text(pick(kMiddle)));
    }
}

Contact ContactGenerator::next()
{
    using namespace pim;
    // m_index numbers contacts from 1 and feeds photo comments and slugs, so it must rise before
    // any of them are built.
    ++m_index;
    int roll = below(100);
    int script = 0;
    while (roll >= kScriptWeights[script])
        roll -= kScriptWeights[script++];
    const Script &s = kScripts[script];

    Contact c;
    Entity name = blank(ENTITY_NAME);
    // Kept so that the phonetic name below belongs to the chosen first name.
    const int firstIndex = below(s.firstCount);
    name.setValue(dataColumn(2), text(s.first[firstIndex]));
    name.setValue(dataColumn(3), text(s.last[below(s.lastCount)]));
    if (chance(8))
        name.setValue(dataColumn(4), text(pick(kMiddle)));
    if (chance(4))
        name.setValue(dataColumn(5), text(pick(kTitles)));
    if (chance(2))
        name.setValue(dataColumn(6), text(pick(kSuffixes)));
    if (s.phonetic && chance(60))
        name.setValue(dataColumn(7), text(s.phonetic[firstIndex % s.phoneticCount]));
    // Made only after every optional part is set, and written to column 1 afterwards, because
    // uniqueName may still replace the first and middle names.
    c.full_name = uniqueName(name, script);
    name.setValue(dataColumn(1), c.full_name);
    c.entities[ENTITY_NAME].append(name);

    // One to four phones: one always, plus separate extras at 45, 20 and 8 percent.
    const int phones = 1 + (chance(45) ? 1 : 0) + (chance(20) ? 1 : 0) + (chance(8) ? 1 : 0);
    for (int i = 0; i < phones; ++i) {
        Entity phone = blank(ENTITY_PHONE);
        phone.setValue(dataColumn(1), phoneNumber(s.dialPrefix));
        phone.setValue(dataColumn(2), QString::number(pick(kPhoneLabels)));
        if (chance(4))
            phone.setValue(dataColumn(3), text(pick(kCustomPhoneLabels)));
        c.entities[ENTITY_PHONE].append(phone);
    }
    // 70 percent of contacts get e-mail, and a quarter of those get two addresses.
    const int emails = chance(70) ? (chance(25) ? 2 : 1) : 0;
    const int domain = below(int(std::size(kDomains)));
    for (int i = 0; i < emails; ++i) {
        // A second address is at another provider: one contact never lists an address twice.
        Entity email = blank(ENTITY_EMAIL);
        // The slug number is drawn per address, and the domain index wraps: with domain 8, the
        // last of nine, the second address uses index 0.
        email.setValue(dataColumn(1), slug(c.full_name, below(100)) + u'@' +
                                          text(kDomains[(domain + i) % std::size(kDomains)]));
        email.setValue(dataColumn(2), QString::number(i == 0 ? 1 : 2));
        c.entities[ENTITY_EMAIL].append(email);
    }
    // 40 percent of contacts get an address and 15 percent of those a second one; the first is
    // labelled 1, the second 2.
    const int addresses = chance(40) ? (chance(15) ? 2 : 1) : 0;
    for (int i = 0; i < addresses; ++i)
        c.entities[ENTITY_ADDRESS].append(address(script, i == 0 ? 1 : 2));
    if (chance(35)) {
        Entity org = blank(ENTITY_ORGANIZATION);
        org.setValue(dataColumn(1), text(pick(kCompanies)));
        org.setValue(dataColumn(2), QStringLiteral("1"));
        org.setValue(dataColumn(4), text(pick(kJobs)));
        org.setValue(dataColumn(5), text(pick(kDepartments)));
        c.entities[ENTITY_ORGANIZATION].append(org);
    }
    if (chance(25)) {
        Entity birthday = blank(ENTITY_EVENT);
        // Birthdays fall within the 65 years from 1940, up to 23 724 days after its first day.
        const QDate date = QDate(1940, 1, 1).addDays(below(365 * 65));
        // The ISO form of a UTC date-time ends in "Z"; left(19) keeps only the date and time, as
        // in "1975-03-14T00:00:00".
        birthday.setValue(dataColumn(1), date.startOfDay(Qt::UTC).toString(Qt::ISODate).left(19));
        birthday.setValue(dataColumn(2), QStringLiteral("3"));
        c.entities[ENTITY_EVENT].append(birthday);
    }
    if (chance(30)) {
        Entity note = blank(ENTITY_NOTE);
        // The second line is drawn on its own, so it can repeat the first.
        QString body = text(s.notes[below(s.noteCount)]);
        if (chance(30))
            body += u'\n' + text(s.notes[below(s.noteCount)]);
        note.setValue(dataColumn(1), body);
        c.entities[ENTITY_NOTE].append(note);
    }
    if (chance(10)) {
        Entity nickname = blank(ENTITY_NICKNAME);
        nickname.setValue(dataColumn(1), text(pick(kNicknames)));
        c.entities[ENTITY_NICKNAME].append(nickname);
    }
    if (chance(10)) {
        Entity website = blank(ENTITY_WEBSITE);
        // m_index in the slug keeps two contacts with the same name from sharing a website host.
        website.setValue(
            dataColumn(1),
            QStringLiteral("https://www.%1.example.com/").arg(slug(c.full_name, m_index)));
        website.setValue(dataColumn(2), QString::number(1 + below(6)));
        c.entities[ENTITY_WEBSITE].append(website);
    }
    // Handles here use numbers 0 to 999 and addPhoneItems uses 1000 to 1999, so one contact's two
    // handles never match.
    if (chance(8))
        c.entities[ENTITY_IM].append(imAccount(c.full_name, 0));
    if (chance(5))
        c.entities[ENTITY_RELATION].append(relation());
    if (chance(20)) {
        Entity picture = blank(ENTITY_PHOTO);
        const QByteArray bytes = photo();
        // Column 15 holds the JPEG bytes and column 4 the photoDigest of those same bytes.
        picture.setValue(dataColumn(15), bytes);
        picture.setValue(dataColumn(4), photoDigest(bytes));
        c.entities[ENTITY_PHOTO].append(picture);
    }
    // Phone-profile items are drawn last, so up to this point both profiles take the same draws
    // from the same seed.
    if (m_profile == Profile::Phone)
        addPhoneItems(c, script);
    return c;
}

QString ContactGenerator::phoneNumber(const char *dialPrefix)
{
    // The prefixes already end in a space: "+49 " with 123, 456 and 7890 gives "+49 123 456 7890".
    return QStringLiteral("%1%2 %3 %4")
        .arg(text(dialPrefix))
        .arg(100 + below(900))
        .arg(100 + below(900))
        .arg(1000 + below(9000));
}

Entity ContactGenerator::imAccount(const QString &fullName, int numberBase)
{
    using namespace pim;
    Entity im = blank(ENTITY_IM);
    im.setValue(dataColumn(1), slug(fullName, numberBase + below(1000)));
    // Column 2 takes 0 to 2 and column 5 takes 1 to 11.
    im.setValue(dataColumn(2), QString::number(below(3)));
    im.setValue(dataColumn(5), QString::number(1 + below(11)));
    return im;
}

Entity ContactGenerator::relation()
{
    using namespace pim;
    Entity relation = blank(ENTITY_RELATION);
    relation.setValue(dataColumn(1), text(pick(kRelations)));
    // Column 2 takes a value from 1 to 14.
    relation.setValue(dataColumn(2), QString::number(1 + below(14)));
    return relation;
}

Entity ContactGenerator::address(int script, int label)
{
    using namespace pim;
    const Script &s = kScripts[script];
    Entity address = blank(ENTITY_ADDRESS);
    address.setValue(dataColumn(2), QString::number(label));
    // Street numbers run from 1 to 250; postcodes below run from 10000 to 99999.
    address.setValue(
        dataColumn(4),
        QStringLiteral("%1 %2").arg(1 + below(250)).arg(text(s.streets[below(s.streetCount)])));
    address.setValue(dataColumn(7), text(s.cities[below(s.cityCount)]));
    address.setValue(dataColumn(9), QString::number(10000 + below(90000)));
    address.setValue(dataColumn(10), text(s.country));
    address.setValue(dataColumn(11), text(s.countryCode));
    // Built from the columns set above, so it has to be set last.
    address.setValue(dataColumn(1), formatAddress(address));
    return address;
}

void ContactGenerator::addPhoneItems(Contact &c, int script)
{
    using namespace pim;
    const Script &s = kScripts[script];
    // Up to two extra phones, at 40 and 15 percent, never with a custom label.
    const int phones = (chance(40) ? 1 : 0) + (chance(15) ? 1 : 0);
    for (int i = 0; i < phones; ++i) {
        Entity phone = blank(ENTITY_PHONE);
        phone.setValue(dataColumn(1), phoneNumber(s.dialPrefix));
        phone.setValue(dataColumn(2), QString::number(pick(kPhoneLabels)));
        c.entities[ENTITY_PHONE].append(phone);
    }
    if (chance(40)) {
        // A work address at the company's own domain, never one the contact already lists.
        Entity email = blank(ENTITY_EMAIL);
        email.setValue(dataColumn(1),
                       slug(c.full_name, m_index) + QStringLiteral("@work.example.net"));
        email.setValue(dataColumn(2), QStringLiteral("2"));
        c.entities[ENTITY_EMAIL].append(email);
    }
    if (chance(25))
        c.entities[ENTITY_ADDRESS].append(address(script, 2));
    // Anniversaries (label 1) and other remembered dates (label 0) travel as their own records.
    for (const int label : {1, 0}) {
        // Anniversaries come at 20 percent and other dates at 10; both fall within the 60 years
        // from 1960 and use the same 19-character form as birthdays.
        if (!chance(label == 1 ? 20 : 10))
            continue;
        Entity date = blank(ENTITY_EVENT);
        const QDate day = QDate(1960, 1, 1).addDays(below(365 * 60));
        date.setValue(dataColumn(1), day.startOfDay(Qt::UTC).toString(Qt::ISODate).left(19));
        date.setValue(dataColumn(2), QString::number(label));
        c.entities[ENTITY_EVENT].append(date);
    }
    if (chance(25)) {
        Entity website = blank(ENTITY_WEBSITE);
        website.setValue(dataColumn(1),
                         QStringLiteral("https://%1.example.net/").arg(slug(c.full_name, m_index)));
        website.setValue(dataColumn(2), QString::number(1 + below(6)));
        c.entities[ENTITY_WEBSITE].append(website);
    }
    if (chance(15))
        c.entities[ENTITY_IM].append(imAccount(c.full_name, 1000));
    if (chance(15))
        c.entities[ENTITY_RELATION].append(relation());
}

// Builds a full contact with next(), then swaps its whole phone list, phone-profile phones
// included, for phoneCount generated numbers.
Contact ContactGenerator::wide(int phoneCount)
{
    using namespace pim;
    Contact c = next();
    QList<Entity> &phones = c.entities[ENTITY_PHONE];
    phones.clear();
    phones.reserve(phoneCount);
    for (int i = 0; i < phoneCount; ++i) {
        Entity phone = blank(ENTITY_PHONE);
        // The index is zero-padded to seven digits, so i = 42 gives "+1 555 0000042" and the
        // numbers stay distinct up to 10 000 000 phones.
        phone.setValue(dataColumn(1), QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0')));
        phone.setValue(dataColumn(2), QString::number(pick(kPhoneLabels)));
        phones.append(phone);
    }
    return c;
}

// Calls next() count times in order, giving the same contacts as that many single calls from the
// same state.
QList<Contact> ContactGenerator::generate(int count)
{
    QList<Contact> contacts;
    contacts.reserve(count);
    for (int i = 0; i < count; ++i)
        contacts.append(next());
    return contacts;
}

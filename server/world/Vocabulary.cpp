/*
 * Holds the fixed vocabulary the sample world is built from, as constexpr arrays of string views
 * with static storage, and hands it out as read-only spans. Products are grouped into leaf
 * categories and leaves into top categories. Categories() returns that tree, which Seeder writes
 * to the categories table. The other getters return flat word lists for conditions, extras,
 * endings, regions, market names and the deny list.
 */
#include "server/world/Vocabulary.h"

#include <array>

namespace pelorind::world {
namespace {

using SV = std::string_view;

// The empty variant list, shared by every Product without variant words. It is spelled array<SV,
// 0> because class template argument deduction can't deduce an array from no elements.
constexpr std::array<SV, 0> kNone{};
// Variant lists, each passed as the second field of Products below. kIphone and kGalaxy serve one
// product each, while kStorage, kLaptop, kSize, kCamera, kBike, kGolf, kConsole and kCloth are
// shared by several products.
constexpr std::array kIphone{SV("11"),          SV("12 미니"), SV("13"), SV("13 프로"),
                             SV("14 프로맥스"), SV("SE2"),     SV("XS"), SV("15")};
constexpr std::array kGalaxy{SV("S21"),    SV("S22 울트라"), SV("S23"), SV("노트20"),
                             SV("Z플립4"), SV("Z폴드3"),     SV("A52"), SV("퀀텀2")};
// kStorage serves one product in the phone leaf's list, one in the computer leaf's and two in
// each, four in all, across two leaves.
constexpr std::array kStorage{SV("64GB"), SV("128GB"), SV("256GB"), SV("512GB")};
// Screen sizes and processor words share one list, and all five laptop products in kComputers use
// it.
constexpr std::array kLaptop{SV("13인치"), SV("14인치"), SV("15.6인치"), SV("16인치"),
                             SV("i5"),     SV("i7"),     SV("M1"),       SV("M2")};
constexpr std::array kCamera{SV("바디"), SV("렌즈킷"), SV("풀프레임"), SV("24-70"), SV("50mm")};
// Shared by monitors, large appliances, TVs, tables, desks, sofas, beds, mattresses, luggage,
// tents and tyres, so its words are size words not tied to any one product.
constexpr std::array kSize{SV("소형"), SV("중형"), SV("대형"), SV("2인용"), SV("4인용")};
constexpr std::array kBike{SV("26인치"), SV("27.5인치"), SV("700C"), SV("카본"), SV("알루미늄")};
constexpr std::array kGolf{SV("드라이버"), SV("아이언세트"), SV("퍼터"), SV("우드"), SV("풀세트")};
// Used by the four console products in kConsoles.
constexpr std::array kConsole{SV("본체"), SV("풀세트"), SV("디스크 에디션"), SV("OLED")};
// Letter sizes and numeric sizes in one list; used by clothing, baby clothes, golf shoes and
// football boots.
constexpr std::array kCloth{SV("S"), SV("M"), SV("L"), SV("XL"), SV("95"), SV("100"), SV("105")};

// Product lists, one per leaf category, four to twelve entries long. Each Product takes a name, a
// variant list and two numbers; in every entry the first number is below the second.
constexpr std::array kPhones{
    Product{"아이폰", kIphone, 150000, 1300000},  Product{"갤럭시", kGalaxy, 90000, 1200000},
    Product{"아이폰 케이스", kNone, 3000, 30000}, Product{"공기계", kStorage, 30000, 300000},
    Product{"LG 벨벳", kStorage, 80000, 250000},  Product{"갤럭시 워치", kNone, 60000, 250000},
    Product{"폴더폰", kNone, 10000, 60000},       Product{"보조배터리", kNone, 5000, 40000},
};
constexpr std::array kComputers{
    Product{"맥북 프로", kLaptop, 600000, 2500000},
    Product{"맥북 에어", kLaptop, 500000, 1400000},
    Product{"노트북", kLaptop, 150000, 1500000},
    Product{"그램 노트북", kLaptop, 400000, 1500000},
    Product{"게이밍 노트북", kLaptop, 500000, 2000000},
    Product{"아이패드", kStorage, 200000, 1100000},
    Product{"갤럭시탭", kStorage, 150000, 800000},
    Product{"모니터", kSize, 60000, 600000},
    Product{"기계식 키보드", kNone, 20000, 200000},
    Product{"그래픽카드", kNone, 100000, 1500000},
    Product{"데스크탑 본체", kNone, 200000, 1800000},
    Product{"무선 마우스", kNone, 5000, 80000},
};
// Every camera body and the lens entry share kCamera; the accessories take kNone.
constexpr std::array kCameras{
    Product{"캐논 카메라", kCamera, 200000, 2500000},
    Product{"소니 미러리스", kCamera, 300000, 2800000},
    Product{"니콘 DSLR", kCamera, 150000, 2000000},
    Product{"후지필름 카메라", kCamera, 300000, 1800000},
    Product{"카메라 렌즈", kCamera, 80000, 1500000},
    Product{"고프로", kNone, 150000, 450000},
    Product{"삼각대", kNone, 10000, 150000},
    Product{"필름카메라", kNone, 50000, 600000},
};
constexpr std::array kAppliances{
    Product{"냉장고", kSize, 100000, 1500000},       Product{"세탁기", kSize, 100000, 900000},
    Product{"에어컨", kSize, 150000, 1500000},       Product{"전자레인지", kNone, 20000, 150000},
    Product{"공기청정기", kNone, 40000, 400000},     Product{"로봇청소기", kNone, 80000, 700000},
    Product{"다이슨 청소기", kNone, 150000, 600000}, Product{"TV", kSize, 100000, 1800000},
    Product{"제습기", kNone, 50000, 250000},         Product{"커피머신", kNone, 50000, 700000},
};
constexpr std::array kAudio{
    Product{"에어팟 프로", kNone, 80000, 250000}, Product{"블루투스 스피커", kNone, 20000, 300000},
    Product{"헤드폰", kNone, 30000, 450000},      Product{"앰프", kNone, 100000, 1200000},
    Product{"턴테이블", kNone, 80000, 800000},    Product{"버즈", kNone, 40000, 150000},
};
constexpr std::array kFurniture{
    Product{"원목 의자", kNone, 10000, 150000}, Product{"사무용 의자", kNone, 30000, 400000},
    Product{"식탁", kSize, 40000, 500000},      Product{"책상", kSize, 20000, 300000},
    Product{"소파", kSize, 50000, 1500000},     Product{"침대 프레임", kSize, 50000, 800000},
    Product{"매트리스", kSize, 50000, 900000},  Product{"책장", kNone, 15000, 200000},
    Product{"의자", kNone, 5000, 100000},       Product{"수납장", kNone, 20000, 250000},
};
constexpr std::array kKitchen{
    Product{"전기밥솥", kNone, 30000, 300000},  Product{"에어프라이어", kNone, 30000, 150000},
    Product{"냄비 세트", kNone, 15000, 150000}, Product{"그릇 세트", kNone, 10000, 120000},
    Product{"믹서기", kNone, 15000, 150000},    Product{"토스터", kNone, 10000, 80000},
};
constexpr std::array kHousehold{
    Product{"가습기", kNone, 15000, 120000},   Product{"선풍기", kNone, 10000, 120000},
    Product{"전기매트", kNone, 20000, 100000}, Product{"스탠드 조명", kNone, 10000, 150000},
    Product{"캐리어", kSize, 30000, 300000},   Product{"커튼", kNone, 10000, 80000},
};
// The baby clothes entry is the only one in this list with variants.
constexpr std::array kBaby{
    Product{"유모차", kNone, 50000, 900000},    Product{"카시트", kNone, 50000, 500000},
    Product{"아기띠", kNone, 20000, 200000},    Product{"젖병 소독기", kNone, 30000, 150000},
    Product{"아기 침대", kNone, 50000, 400000}, Product{"보행기", kNone, 20000, 100000},
    Product{"분유포트", kNone, 20000, 80000},   Product{"아기옷", kCloth, 5000, 50000},
};
constexpr std::array kToys{
    Product{"레고", kNone, 20000, 500000},     Product{"장난감 자동차", kNone, 10000, 200000},
    Product{"인형", kNone, 5000, 60000},       Product{"보드게임", kNone, 10000, 80000},
    Product{"미끄럼틀", kNone, 30000, 200000}, Product{"블록", kNone, 10000, 100000},
};
// Five of the seven entries share kBike; the helmet and the scooter have no variants.
constexpr std::array kBikes{
    Product{"자전거", kBike, 50000, 1500000},      Product{"로드 자전거", kBike, 300000, 3000000},
    Product{"MTB 자전거", kBike, 200000, 2000000}, Product{"미니벨로", kBike, 100000, 900000},
    Product{"전기자전거", kBike, 300000, 1500000}, Product{"자전거 헬멧", kNone, 20000, 200000},
    Product{"킥보드", kNone, 30000, 500000},
};
// Two club entries use kGolf and the shoes use kCloth, so one leaf draws on three variant lists.
constexpr std::array kGolfGoods{
    Product{"골프채", kGolf, 100000, 1500000},
    Product{"골프백", kNone, 50000, 500000},
    Product{"골프공", kNone, 10000, 60000},
    Product{"골프화", kCloth, 30000, 200000},
    Product{"타이틀리스트 골프", kGolf, 150000, 1200000},
    Product{"거리측정기", kNone, 100000, 400000},
};
constexpr std::array kCamping{
    Product{"텐트", kSize, 50000, 1200000}, Product{"캠핑의자", kNone, 10000, 150000},
    Product{"타프", kNone, 30000, 400000},  Product{"코펠", kNone, 10000, 150000},
    Product{"침낭", kNone, 30000, 400000},  Product{"아이스박스", kNone, 20000, 200000},
};
constexpr std::array kFitness{
    Product{"러닝머신", kNone, 100000, 1500000},  Product{"덤벨", kNone, 10000, 200000},
    Product{"요가매트", kNone, 5000, 50000},      Product{"실내자전거", kNone, 50000, 500000},
    Product{"축구화", kCloth, 20000, 200000},     Product{"야구 글러브", kNone, 30000, 300000},
    Product{"테니스 라켓", kNone, 30000, 300000}, Product{"스노우보드", kNone, 100000, 800000},
};
constexpr std::array kConsoles{
    Product{"닌텐도 스위치", kConsole, 150000, 400000},
    Product{"플스5", kConsole, 400000, 700000},
    Product{"플스4", kConsole, 150000, 350000},
    Product{"엑스박스", kConsole, 200000, 600000},
    Product{"게임 패드", kNone, 20000, 80000},
    Product{"레트로 게임기", kNone, 30000, 200000},
};
// The narrowest bounds in the file: every entry lies within 10000 and 60000.
constexpr std::array kGameTitles{
    Product{"젤다 타이틀", kNone, 30000, 60000}, Product{"포켓몬 칩", kNone, 25000, 55000},
    Product{"마리오카트", kNone, 30000, 55000},  Product{"게임 타이틀", kNone, 10000, 60000},
    Product{"피파 타이틀", kNone, 10000, 50000},
};
constexpr std::array kInstruments{
    Product{"통기타", kNone, 50000, 800000},          Product{"일렉기타", kNone, 100000, 1500000},
    Product{"디지털 피아노", kNone, 150000, 1500000}, Product{"우쿨렐레", kNone, 20000, 200000},
    Product{"바이올린", kNone, 80000, 1000000},       Product{"드럼 패드", kNone, 50000, 600000},
};
constexpr std::array kBooks{
    Product{"만화책 전권", kNone, 20000, 200000}, Product{"전공 서적", kNone, 5000, 40000},
    Product{"소설책", kNone, 3000, 20000},        Product{"문제집", kNone, 3000, 20000},
    Product{"동화책 전집", kNone, 30000, 300000},
};
constexpr std::array kClothes{
    Product{"패딩", kCloth, 30000, 600000},          Product{"코트", kCloth, 30000, 500000},
    Product{"청바지", kCloth, 10000, 150000},        Product{"운동화", kCloth, 20000, 300000},
    Product{"나이키 운동화", kCloth, 40000, 400000}, Product{"원피스", kCloth, 10000, 150000},
};
constexpr std::array kBags{
    Product{"명품 가방", kNone, 300000, 3000000},
    Product{"백팩", kNone, 20000, 300000},
    Product{"지갑", kNone, 20000, 500000},
    Product{"크로스백", kNone, 20000, 400000},
};
// Holds the largest upper bound in the file, 15000000.
constexpr std::array kWatches{
    Product{"손목시계", kNone, 30000, 1500000},
    Product{"애플워치", kNone, 100000, 600000},
    Product{"롤렉스 시계", kNone, 3000000, 15000000},
    Product{"카시오 시계", kNone, 30000, 200000},
};
constexpr std::array kEtc{
    Product{"상품권", kNone, 10000, 500000},      Product{"기프티콘", kNone, 3000, 50000},
    Product{"화분", kNone, 5000, 100000},         Product{"수집 우표", kNone, 10000, 300000},
    Product{"중고 타이어", kSize, 30000, 400000}, Product{"블랙박스", kNone, 30000, 300000},
};

// Leaf categories grouped by top. Each leaf id is its top id times 100 plus a running number from
// 1, so Seeder's all row at top id times 100 never collides with a leaf. Top 2, for example, has
// all row 200 and leaves 201 to 205.
constexpr std::array kDigital{
    LeafCategory{201, "휴대폰", kPhones},  LeafCategory{202, "노트북/PC", kComputers},
    LeafCategory{203, "카메라", kCameras}, LeafCategory{204, "가전제품", kAppliances},
    LeafCategory{205, "음향기기", kAudio},
};
constexpr std::array kLiving{
    LeafCategory{301, "가구", kFurniture},
    LeafCategory{302, "주방용품", kKitchen},
    LeafCategory{303, "생활용품", kHousehold},
};
constexpr std::array kBabyTop{
    LeafCategory{401, "유아용품", kBaby},
    LeafCategory{402, "장난감", kToys},
};
constexpr std::array kSports{
    LeafCategory{501, "자전거", kBikes},
    LeafCategory{502, "골프", kGolfGoods},
    LeafCategory{503, "캠핑", kCamping},
    LeafCategory{504, "운동기구", kFitness},
};
constexpr std::array kHobby{
    LeafCategory{601, "게임기", kConsoles},
    LeafCategory{602, "게임타이틀", kGameTitles},
    LeafCategory{603, "악기", kInstruments},
    LeafCategory{604, "도서", kBooks},
};
constexpr std::array kFashion{
    LeafCategory{701, "의류/신발", kClothes},
    LeafCategory{702, "가방/지갑", kBags},
    LeafCategory{703, "시계", kWatches},
};
constexpr std::array kOther{LeafCategory{801, "기타", kEtc}};
// Top 1 gets no leaves; Seeder still inserts an all row 100 under it and marks top 1 itself as an
// all row.
constexpr std::array<LeafCategory, 0> kNoLeaves{};

// The top level, ids 1 to 8, written by Seeder in this order. The first entry has the same name
// Seeder gives every all row.
constexpr std::array kTops{
    TopCategory{1, "전체", kNoLeaves},      TopCategory{2, "디지털/가전", kDigital},
    TopCategory{3, "생활/가구", kLiving},   TopCategory{4, "유아/출산", kBabyTop},
    TopCategory{5, "스포츠/레저", kSports}, TopCategory{6, "게임/취미", kHobby},
    TopCategory{7, "패션/잡화", kFashion},  TopCategory{8, "기타", kOther},
};

// Twelve condition words, twelve extras, eight endings and fifteen regions, handed out through the
// getters below.
constexpr std::array kConditions{SV("미개봉"), SV("새상품"),    SV("S급"),         SV("A급"),
                                 SV("B급"),    SV("거의 새것"), SV("사용감 있음"), SV("정품"),
                                 SV("중고"),   SV("상태 좋은"), SV("깨끗한"),      SV("리퍼")};
constexpr std::array kExtras{SV("풀박스"),    SV("택포"),     SV("직거래"),   SV("네고가능"),
                             SV("급처"),      SV("일괄"),     SV("2개"),      SV("세트"),
                             SV("박스 포함"), SV("가격내림"), SV("교환가능"), SV("선물용")};
constexpr std::array kEndings{SV("팝니다"),     SV("판매"),        SV("판매합니다"),
                              SV("급처합니다"), SV("싸게 팔아요"), SV("내놓습니다"),
                              SV("정리합니다"), SV("팔아요")};
constexpr std::array kRegions{SV("서울"), SV("부산"), SV("대구"), SV("인천"), SV("광주"),
                              SV("대전"), SV("울산"), SV("수원"), SV("성남"), SV("고양"),
                              SV("용인"), SV("창원"), SV("전주"), SV("청주"), SV("제주")};
// 24 stems and 9 kinds for market names.
constexpr std::array kMarketStems{
    SV("알뜰"),   SV("번개"),   SV("나눔"),   SV("스마트"), SV("캠핑"),   SV("골프"),
    SV("유아"),   SV("디지털"), SV("카메라"), SV("자전거"), SV("맘스"),   SV("게임"),
    SV("오디오"), SV("명품"),   SV("동네"),   SV("대학"),   SV("직장인"), SV("아파트"),
    SV("중고"),   SV("리폼"),   SV("빈티지"), SV("맥"),     SV("폰"),     SV("레저")};
constexpr std::array kMarketKinds{SV("장터"),   SV("마켓"),     SV("나라"),
                                  SV("카페"),   SV("클럽"),     SV("동호회"),
                                  SV("게시판"), SV("벼룩시장"), SV("거래소")};
// The deny list. Seeder inserts each word into denied_keywords after converting it with
// pelorin::K, ignoring words already there.
constexpr std::array kDenied{SV("마약"), SV("대마초"), SV("총기"), SV("위조지폐"), SV("필로폰")};

} // namespace

// Each getter returns a span over a static constexpr array, so the data never changes and the span
// stays valid for the whole run. The arrays convert to spans implicitly because their element
// types match.
std::span<const TopCategory> Categories() {
    return kTops;
}
std::span<const std::string_view> Conditions() {
    return kConditions;
}
std::span<const std::string_view> Extras() {
    return kExtras;
}
std::span<const std::string_view> Endings() {
    return kEndings;
}
std::span<const std::string_view> Regions() {
    return kRegions;
}
std::span<const std::string_view> MarketStems() {
    return kMarketStems;
}
std::span<const std::string_view> MarketKinds() {
    return kMarketKinds;
}
std::span<const std::string_view> DeniedKeywords() {
    return kDenied;
}

} // namespace pelorind::world

import type { Tours } from './tour'

/** One tour per screen section, keyed by its path; the first step of each has no target. */
export const TourCatalog: Tours = {
  "/": {
    version: 1,
    steps: [
      { title: "Tổng quan", body: "Màn hình đầu tiên mỗi sáng: hôm nay có bao nhiêu lịch, ai sắp đến, doanh thu ra sao." },
      { title: "Số liệu nhanh", body: "Lịch hẹn hôm nay, khách mới, doanh thu. Bấm vào từng thẻ để mở danh sách chi tiết.", target: "[data-tour=\"overview-stats\"]" },
      { title: "Lịch hôm nay", body: "Danh sách theo giờ. Khách tới thì bấm vào để xác nhận và bắt đầu khám.", target: "[data-tour=\"overview-today\"]" },
      { title: "Xem toàn bộ lịch", body: "Cần xem lịch ngày khác hoặc cả tuần thì vào mục Lịch hẹn.", target: "[data-tour=\"nav-appointments\"]" },
    ],
  },
  "/appointments": {
    version: 1,
    steps: [
      { title: "Lịch hẹn", body: "Nơi tiếp nhận và xử lý mọi yêu cầu đặt lịch, từ khách đặt qua app lẫn lễ tân nhập tay." },
      { title: "Lọc theo trạng thái và ngày", body: "Chờ xác nhận là nhóm cần xử lý trước — khách đang đợi phản hồi từ phòng khám.", target: "[data-tour=\"appt-filters\"]" },
      { title: "Đặt lịch hộ khách", body: "Khách gọi điện thì lễ tân nhập tay ở đây. Nếu khách chưa có tài khoản, hệ thống tạo hồ sơ tạm và sau này khách quét QR để nhận về.", target: "[data-tour=\"appt-create\"]" },
      { title: "Xử lý từng lịch", body: "Bấm vào một dòng để xem chi tiết, xác nhận, đổi giờ hoặc huỷ. Mọi thay đổi đều gửi thông báo cho khách.", target: "[data-tour=\"appt-list\"]" },
    ],
  },
  "/reminders": {
    version: 1,
    steps: [
      { title: "Nhắc lịch", body: "Nhắc khách tiêm phòng, tái khám, uống thuốc — qua thông báo trong app, email, SMS hoặc Zalo." },
      { title: "Tạo nhắc lịch", body: "Chọn thú cưng, loại nhắc và hạn. Khách sẽ thấy lời nhắc trong app và cần bấm duyệt.", target: "[data-tour=\"reminder-create\"]" },
      { title: "Theo dõi và chỉnh sửa", body: "Sửa ngày một nhắc lịch khách ĐÃ duyệt sẽ tự báo cho khách biết, và hệ thống nhắc lại theo ngày mới.", target: "[data-tour=\"reminder-list\"]" },
      { title: "Kênh gửi", body: "Chọn gửi qua kênh nào. Kênh chưa bật ở Cài đặt phòng khám sẽ bị bỏ qua và ghi log.", target: "[data-tour=\"reminder-channels\"]" },
    ],
  },
  "/customers": {
    version: 1,
    steps: [
      { title: "Khách hàng & Thú cưng", body: "Danh bạ khách quen của phòng khám, kèm hồ sơ từng bé." },
      { title: "Lập hồ sơ hộ khách", body: "Khách chưa dùng app vẫn lập hồ sơ được. Nhập tên, số điện thoại và thú cưng là dùng ngay.", target: "[data-tour=\"customer-create\"]" },
      { title: "Bàn giao hồ sơ cho khách", body: "Khi khách tải app, mở mã QR ở hồ sơ của họ để khách quét. Toàn bộ thú cưng chuyển sang tài khoản thật của khách.", target: "[data-tour=\"customer-claim\"]" },
      { title: "Tra cứu nhanh", body: "Tìm theo tên hoặc số điện thoại. Bấm vào một khách để xem thú cưng, lịch sử khám và ghi chú nội bộ.", target: "[data-tour=\"customer-list\"]" },
    ],
  },
  "/records": {
    version: 1,
    steps: [
      { title: "Tra cứu bệnh án", body: "Toàn bộ bệnh án phòng khám đã lập, tìm được theo thú cưng, chủ nuôi hoặc khoảng thời gian." },
      { title: "Lọc", body: "Thu hẹp theo ngày khám hoặc bác sĩ phụ trách khi cần đối chiếu.", target: "[data-tour=\"record-filters\"]" },
      { title: "Mở bệnh án", body: "Bấm để xem chi tiết khám, chỉ định và đơn thuốc. Chủ nuôi cũng xem được bản này trong app.", target: "[data-tour=\"record-list\"]" },
    ],
  },
  "/messages": {
    version: 1,
    steps: [
      { title: "Tin nhắn", body: "Trao đổi trực tiếp với chủ nuôi. Tin nhắn hiện ngay hai phía, không cần tải lại trang." },
      { title: "Danh sách hội thoại", body: "Chấm xanh nghĩa là khách đang mở app. Không có chấm chỉ nghĩa là họ chưa mở — tin nhắn vẫn tới nơi, họ đọc sau.", target: "[data-tour=\"msg-list\"]" },
      { title: "Gửi tin", body: "Gửi được cả chữ lẫn ảnh. Khách nhận thông báo đẩy kể cả khi đang đóng app.", target: "[data-tour=\"msg-input\"]" },
      { title: "Hồ sơ khách ngay bên cạnh", body: "Xem nhanh thú cưng, lịch sắp tới và ghi chú nội bộ mà không rời khung chat.", target: "[data-tour=\"msg-profile\"]" },
    ],
  },
  "/reviews": {
    version: 1,
    steps: [
      { title: "Đánh giá", body: "Nhận xét khách để lại sau mỗi lần khám." },
      { title: "Điểm trung bình", body: "Điểm này hiện công khai trên hồ sơ phòng khám trong app, ảnh hưởng tới việc khách chọn nơi khám.", target: "[data-tour=\"review-summary\"]" },
      { title: "Đọc từng đánh giá", body: "Xem khách nói gì để cải thiện. Đánh giá thấp thường kèm lý do cụ thể, đáng đọc kỹ.", target: "[data-tour=\"review-list\"]" },
    ],
  },
  "/care-guides": {
    version: 1,
    steps: [
      { title: "Cẩm nang", body: "Bài viết chăm sóc thú cưng hiển thị trong app cho chủ nuôi đọc." },
      { title: "Danh sách bài", body: "Bài do hệ thống tự sinh hằng ngày, có dẫn nguồn. Xem trước nội dung khách đang đọc.", target: "[data-tour=\"guide-list\"]" },
    ],
  },
  "/services": {
    version: 1,
    steps: [
      { title: "Cài đặt dịch vụ", body: "Khai báo phòng khám làm những dịch vụ gì, giá bao nhiêu — đây là thứ khách thấy khi đặt lịch." },
      { title: "Thêm dịch vụ", body: "Đặt tên, nhóm và giá. Dịch vụ chưa bật sẽ không hiện cho khách chọn.", target: "[data-tour=\"service-create\"]" },
      { title: "Sửa giá và trạng thái", body: "Đổi giá chỉ ảnh hưởng lịch hẹn mới; lịch đã đặt vẫn giữ giá lúc đặt.", target: "[data-tour=\"service-list\"]" },
    ],
  },
  "/inventory": {
    version: 1,
    steps: [
      { title: "Kho vật tư", body: "Theo dõi thuốc và vật tư: còn bao nhiêu, lô nào sắp hết hạn." },
      { title: "Thêm mặt hàng", body: "Khai báo tên, đơn vị và ngưỡng cảnh báo. Xuống dưới ngưỡng là hệ thống tự nhắc.", target: "[data-tour=\"inv-create\"]" },
      { title: "Nhập lô và theo dõi hạn", body: "Mỗi lô có hạn riêng. Hệ thống cảnh báo theo từng mặt hàng, không nhắc lại dồn dập cùng một thứ.", target: "[data-tour=\"inv-list\"]" },
    ],
  },
  "/reports": {
    version: 1,
    steps: [
      { title: "Báo cáo", body: "Nhìn lại hoạt động phòng khám theo thời gian." },
      { title: "Chọn khoảng thời gian", body: "So sánh tháng này với tháng trước để thấy xu hướng, không chỉ con số đơn lẻ.", target: "[data-tour=\"report-range\"]" },
      { title: "Doanh thu và lượt khám", body: "Xem dịch vụ nào đang chạy, giờ nào đông khách để bố trí nhân sự.", target: "[data-tour=\"report-charts\"]" },
    ],
  },
  "/settings": {
    version: 1,
    steps: [
      { title: "Cài đặt phòng khám", body: "Thông tin hiển thị cho khách, giờ làm việc, nhân viên và các kênh gửi thông báo." },
      { title: "Thông tin phòng khám", body: "Tên, địa chỉ, số điện thoại — đây là thứ khách thấy khi tìm phòng khám gần họ.", target: "[data-tour=\"settings-profile\"]" },
      { title: "Giờ làm việc", body: "Khách chỉ đặt được lịch trong khung giờ này. Nghỉ lễ nhớ cập nhật để tránh nhận lịch nhầm.", target: "[data-tour=\"settings-hours\"]" },
      { title: "Nhân viên", body: "Mời nhân viên qua email. Mỗi vai trò thấy được những phần khác nhau của portal.", target: "[data-tour=\"settings-staff\"]" },
    ],
  },
}
